import { describe, expect, it } from "vitest";
import type { FeatureHistoryEntry } from "../feature/history";
import { type ConversationRow, conversationRows } from "./conversationRows";

const entry = (action: string, data: Record<string, unknown>): FeatureHistoryEntry => ({
  timestamp: "2026-01-01T00:00:00Z",
  action,
  user: {},
  data,
});
const test = (label: string) => ({ test: { label }, index: 0, filePath: `/p/test/${label}.web.tc.vqmx` });
const answer = (testCases: unknown[], questions: unknown[] = []) =>
  entry("RESPONSE", { aiResponse: { duration: 1200, testCases, questions } });
const request = entry("REQUEST", { attachments: [{ type: "message", payload: { message: "go" } }] });

const shape = (rows: ConversationRow[]) =>
  rows.map((r) =>
    r.kind === "test"
      ? `test ${r.index}.${r.position}`
      : r.kind === "head"
        ? `head ${r.index} (${r.count})`
        : `${r.kind} ${r.index}`,
  );

describe("conversationRows", () => {
  it.each<[string, FeatureHistoryEntry[], string[]]>([
    ["a request stays one row", [request], ["entry 0"]],
    [
      "an answer is a head, a row per test and a foot",
      [request, answer([test("a"), test("b")])],
      ["entry 0", "head 1 (2)", "test 1.0", "test 1.1", "foot 1"],
    ],
    ["an answer without tests keeps its head and foot", [answer([], ["Is SSO required?"])], ["head 0 (0)", "foot 0"]],
    [
      "malformed tests are left out, positions kept",
      [answer([null, test("b"), { test: "x" }])],
      ["head 0 (1)", "test 0.1", "foot 0"],
    ],
  ])("%s", (_name, history, rows) => {
    expect(shape(conversationRows(history))).toEqual(rows);
  });

  it("keeps the rows of unchanged entries and redoes a changed one", () => {
    const cache = new WeakMap<FeatureHistoryEntry, ConversationRow[]>();
    const first = answer([test("a")]);
    const before = conversationRows([request, first], cache);
    const changed = answer([{ ...test("a"), archived: true }]);
    const after = conversationRows([request, changed], cache);
    expect(after[0]).toBe(before[0]);
    expect(after[2]).not.toBe(before[2]);
    expect(after[2].kind === "test" && after[2].test.archived).toBe(true);
    // The same entry at another position gets rows with its new position.
    const moved = conversationRows([request, request, first], cache);
    expect(shape(moved).slice(-3)).toEqual(["head 2 (1)", "test 2.0", "foot 2"]);
  });
});
