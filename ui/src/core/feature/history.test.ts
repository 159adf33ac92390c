import { describe, expect, it } from "vitest";
import { commandsOver } from "../commands";
import { MemoryFileSystem } from "../memoryFileSystem";
import { ProjectFs } from "../projectFs";
import { FeatureHistoryAction, featureHistory, historyPathOf, oldFeaturePathOf } from "./history";

const F = "/p/feature/login.feature.vqmx";
const H = "/p/feature/login.history.json";

function setup(files: Record<string, string> = {}, user: unknown = { id: 7, email: "a@b.c", name: "Ann", org: 1 }) {
  const fs = new MemoryFileSystem({ "/p/feature/.keep": "", ...files });
  const pfs = new ProjectFs({ fs, appDataDir: "/app", commands: commandsOver(async () => null) });
  let events = 0;
  const failures: string[] = [];
  const ops = featureHistory({
    pfs,
    user: () => user,
    now: () => new Date("2026-01-02T03:04:05.000Z"),
    changed: () => void events++,
    failed: (path, error) => void failures.push(`${path}: ${error}`),
  });
  return { fs, ops, events: () => events, failures, json: () => JSON.parse(fs.text(H) ?? "null") };
}

const entry = (action: string, data: Record<string, unknown>) => ({ timestamp: "t", action, user: "offline", data });

describe("history paths", () => {
  it.each([
    [F, H],
    ["/p/a.feature.vqmx/x.feature.vqmx", "/p/a.feature.vqmx/x.history.json"],
  ])("%s", (feature, history) => expect(historyPathOf(feature)).toBe(history));
  it.each([
    // The old name is put back into the file name only, never into the folders.
    ["/p/feature/signin/signin.feature.vqmx", "login", "signin", "/p/feature/signin/login.feature.vqmx"],
    ["/p/feature/b.feature.vqmx", "a", "b", "/p/feature/a.feature.vqmx"],
  ])("old path of %s", (path, oldName, newName, expected) =>
    expect(oldFeaturePathOf(path, oldName, newName)).toBe(expected),
  );
});

describe("featureHistory", () => {
  it("appends entries in order, with the user's id, email and name, as 4-space JSON", async () => {
    const s = setup();
    expect(await s.ops.setFeatureHistory(F, FeatureHistoryAction.REQUEST, { attachments: [] })).toEqual({
      success: true,
      data: null,
    });
    await s.ops.setFeatureHistory(F, FeatureHistoryAction.DUPLICATED_FEATURE, { featureName: "login" });
    expect(s.json()).toEqual({
      history: [
        {
          timestamp: "2026-01-02T03:04:05.000Z",
          action: "REQUEST",
          user: { id: 7, email: "a@b.c", name: "Ann" },
          data: { attachments: [] },
        },
        {
          timestamp: "2026-01-02T03:04:05.000Z",
          action: "DUPLICATED_FEATURE",
          user: { id: 7, email: "a@b.c", name: "Ann" },
          data: { featureName: "login" },
        },
      ],
    });
    expect(s.fs.text(H)).toContain('\n    "history": [');
    expect(s.events()).toBe(2);
  });

  it("keeps the user value as it is when signed out", async () => {
    const s = setup({}, "offline");
    await s.ops.setFeatureHistory(F, FeatureHistoryAction.REQUEST, {});
    expect(s.json().history[0].user).toBe("offline");
  });

  it("loses none of many writes started together", async () => {
    const s = setup();
    await Promise.all(
      Array.from({ length: 25 }, (_, i) =>
        s.ops.setFeatureHistory(F, FeatureHistoryAction.GENERATION_MESSAGE, { message: `m${i}` }),
      ),
    );
    expect(s.json().history.map((e: { data: { message: string } }) => e.data.message)).toEqual(
      Array.from({ length: 25 }, (_, i) => `m${i}`),
    );
    expect(s.failures).toEqual([]);
  });

  it.each(["{not json", '{"other": 1}'])("never replaces a history file that does not parse: %s", async (text) => {
    const s = setup({ [H]: text });
    const r = await s.ops.setFeatureHistory(F, FeatureHistoryAction.REQUEST, {});
    expect(r.success).toBe(false);
    expect(s.fs.text(H)).toBe(text);
    expect(s.failures).toHaveLength(1);
    expect(s.failures[0]).toMatch(new RegExp(`^${F}: The history file `));
    expect(await s.ops.getFeatureHistory(F)).toEqual({ data: [], aiQuestions: [] });
    expect(s.events()).toBe(0);
  });

  it("reads a missing history as an empty one, and the AI questions one per id", async () => {
    expect(await setup().ops.getFeatureHistory(F)).toEqual({ data: { history: [] }, aiQuestions: [] });
    const file = {
      history: [
        entry("AI_GENERATED_TEST_CASE", {
          requestId: "r1",
          questions: [
            { id: 1, question: "Old?" },
            { id: 2, question: "Two?" },
          ],
        }),
        entry("PROVIDED_RESPONSES", { answers: [1] }),
        entry("AI_GENERATED_TEST_CASE", { requestId: "r2", questions: [{ id: 1, question: "New?" }] }),
      ],
    };
    const s = setup({ [H]: JSON.stringify(file) });
    const read = await s.ops.getFeatureHistory(F);
    expect(read.data).toEqual(file);
    expect(read.aiQuestions).toEqual([
      { id: "1", question: "New?" },
      { id: "2", question: "Two?" },
    ]);
  });

  it("replaces an entry only below the length, edits one question without an event, appends saved files", async () => {
    const s = setup({
      [H]: JSON.stringify({
        history: [
          entry("AI_GENERATED_TEST_CASE", { requestId: "r1", questions: [{ id: 1, question: "Q" }], files: ["a"] }),
          entry("AI_GENERATED_TEST_CASE", { requestId: "r2", questions: [] }),
        ],
      }),
    });
    expect(await s.ops.updateHistoryEvent(F, 2, entry("REQUEST", {}))).toBe(false);
    expect(await s.ops.updateHistoryEvent(F, 1, entry("RESPONSE", { n: 1 }))).toBe(true);
    expect(s.events()).toBe(1);
    expect(await s.ops.updateQuestions(F, 0, 0, { id: 1, question: "Edited" })).toBe(true);
    expect(s.events()).toBe(1);
    expect(await s.ops.updatedSavedTests(F, { r1: ["b", "c"], r9: ["x"] })).toBe(true);
    const h = s.json().history;
    expect(h[0].data).toEqual({ requestId: "r1", questions: [{ id: 1, question: "Edited" }], files: ["a", "b", "c"] });
    expect(h[1]).toEqual(entry("RESPONSE", { n: 1 }));
  });

  it("moves the history along with a rename and deletes it with the feature", async () => {
    const s = setup({ [H]: '{"history": []}' });
    expect(await s.ops.renameFeatureHistory("/p/feature/signin.feature.vqmx", "login", "signin")).toBe(true);
    expect(s.fs.text(H)).toBeUndefined();
    expect(s.fs.text("/p/feature/signin.history.json")).toBe('{"history": []}');
    expect(await s.ops.renameFeatureHistory("/p/feature/other.feature.vqmx", "none", "other")).toBe(false);
    expect(await s.ops.deleteFeatureHistory("/p/feature/signin.feature.vqmx")).toBe(true);
    expect(s.fs.text("/p/feature/signin.history.json")).toBeUndefined();
    expect(await s.ops.deleteFeatureHistory("/p/feature/signin.feature.vqmx")).toBe(false);
  });
});
