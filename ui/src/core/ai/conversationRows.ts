// The feature conversation as the rows of its virtual list. An answer is split into a head, one
// row per test and a foot, so scrolling to a long answer draws only the tests coming into view,
// never the whole answer in one frame.
import { FeatureHistoryAction as A, type FeatureHistoryEntry } from "../feature/history";
import { type RecordedTest, conversationItems } from "./generation";
import { isRecord } from "../guards";

export type ConversationRow =
  | { kind: "entry"; key: string; entry: FeatureHistoryEntry; index: number }
  | { kind: "head"; key: string; entry: FeatureHistoryEntry; index: number; count: number; duration: number }
  | { kind: "test"; key: string; entry: FeatureHistoryEntry; index: number; test: RecordedTest; position: number }
  | { kind: "foot"; key: string; entry: FeatureHistoryEntry; index: number; questions: string[] };

function answerRows(entry: FeatureHistoryEntry, index: number): ConversationRow[] {
  const response = isRecord(entry.data.aiResponse) ? entry.data.aiResponse : {};
  const tests = Array.isArray(response.testCases) ? response.testCases : [];
  const questions = (Array.isArray(response.questions) ? response.questions : []).filter(
    (q): q is string => typeof q === "string",
  );
  const rows: ConversationRow[] = [];
  let count = 0;
  tests.forEach((t, position) => {
    if (!isRecord(t) || !isRecord(t.test)) return;
    count++;
    rows.push({
      kind: "test",
      key: `${index}.${position}`,
      entry,
      index,
      test: t as unknown as RecordedTest,
      position,
    });
  });
  return [
    { kind: "head", key: `${index}`, entry, index, count, duration: Number(response.duration) || 0 },
    ...rows,
    { kind: "foot", key: `${index}.end`, entry, index, questions },
  ];
}

/**
 * The rows of a history. `cache` keeps each entry's rows while the entry object is unchanged, so
 * rows of untouched entries stay the same objects (and memoised rows are not drawn again) when one
 * entry changes.
 */
export function conversationRows(
  history: readonly FeatureHistoryEntry[],
  cache: WeakMap<FeatureHistoryEntry, ConversationRow[]> = new WeakMap(),
): ConversationRow[] {
  const out: ConversationRow[] = [];
  for (const { entry, index } of conversationItems(history)) {
    let rows = cache.get(entry);
    // An entry moved to another position gets new keys.
    if (!rows || rows[0].index !== index) {
      rows =
        entry.action === A.RESPONSE ? answerRows(entry, index) : [{ kind: "entry", key: `${index}`, entry, index }];
      cache.set(entry, rows);
    }
    out.push(...rows);
  }
  return out;
}

/** A first guess of a row's height, so the jump to the end and the scroll bar are close before rows are measured. */
export function estimatedRowHeight(row: ConversationRow): number {
  switch (row.kind) {
    case "entry":
      return row.entry.action === A.REQUEST ? 70 : 90;
    case "head":
      return 44;
    case "foot":
      return 46 + (row.questions.length > 0 ? 30 + row.questions.length * 20 : 0);
    case "test": {
      const d = row.test.test;
      const steps = Array.isArray(d.detailedSteps) ? d.detailedSteps.length : 0;
      return 38 + (d.summary ? 17 : 0) + (Array.isArray(d.tags) && d.tags.length > 0 ? 20 : 0) + steps * 17;
    }
  }
}
