import { describe, expect, test } from "vitest";
import {
  type MergeEvent,
  type MergeState,
  buildGroups,
  buildStatusLists,
  cutName,
  gitAlertText,
  mergeStep,
  noticeFor,
  outgoingCommitEntries,
  parseGitReply,
  parseRepoStatus,
  repoRoot,
  serialRefresher,
  statusEntry,
} from "./git";

describe("replies", () => {
  test.each([
    ['{"code":0,"message":"success"}', { code: 0, message: "success" }],
    [
      '{"code":-2,"message":"Conflicts found","data":{"commitMessage":"m"}}',
      { code: -2, message: "Conflicts found", data: { commitMessage: "m" } },
    ],
    [
      { code: 0, message: "Git Credentials added Successfully" },
      { code: 0, message: "Git Credentials added Successfully" },
    ],
    ["not json", { code: -1, message: "not json" }],
    ["[]", { code: -1, message: "Unexpected reply" }],
    [null, { code: -1, message: "Unexpected reply" }],
  ])("%j", (input, expected) => expect(parseGitReply(input)).toEqual(expected));

  test.each([
    ["toast", 0, { type: "success", title: "m" }],
    ["toast", -1, { type: "error", title: "m" }],
    ["errors", 0, undefined],
    ["errors", 3, { type: "error", title: "m" }],
    ["success", 0, { type: "success", title: "m" }],
    ["success", -1, undefined],
    ["none", -1, undefined],
  ] as const)("rule %s with code %i", (rule, code, expected) =>
    expect(noticeFor(rule, { code, message: "m" })).toEqual(expected),
  );

  test.each([
    [-13, "conflict prevents checkout. Stash or Discard changes in index and working tree"],
    [-1, "conflict prevents checkout"],
  ])("alert text for code %i", (code, text) =>
    expect(gitAlertText({ code, message: "conflict prevents checkout" })).toBe(text),
  );
});

describe("status entries", () => {
  test.each([
    ["/p/.git/", "/p"],
    ["/p/.git", "/p"],
    ["/p", "/p"],
  ])("root of %s", (repo, root) => expect(repoRoot(repo)).toBe(root));

  test.each([
    [
      9,
      {
        name: "a.web.tc.vqmx (Working Tree)",
        status: ["W", "M"],
        key: "tests/a.web.tc.vqmxW",
        path: "/p/tests/a.web.tc.vqmxW",
        url: "#a.web.tc.vqmx9",
        fileFormat: "WEB_TEST_CASE",
      },
    ],
    [8, { name: "a.web.tc.vqmx (Working Tree)", status: ["W", "U"] }],
    [
      2,
      {
        name: "a.web.tc.vqmx (Index)",
        status: ["I", "M"],
        key: "tests/a.web.tc.vqmxI",
        path: "/p/tests/a.web.tc.vqmxI",
      },
    ],
    [1, { status: ["I", "A"] }],
    [16, { name: "a.web.tc.vqmx (Conflict)", status: ["C"], path: "/p/tests/a.web.tc.vqmxC" }],
  ])("code %i", (code, expected) => {
    const entry = statusEntry("/p", "tests/a.web.tc.vqmx", code);
    expect(entry).toMatchObject({
      type: "GIT_DIFF",
      fileName: "a.web.tc.vqmx",
      displayName: "a.web.tc.vqmx",
      relativePath: "tests/a.web.tc.vqmx",
      ...expected,
    });
  });

  test.each([0, 6, 14, 15])("code %i is not listed", (code) =>
    expect(statusEntry("/p", "x.txt", code)).toBeUndefined(),
  );

  test("a file staged and modified again is listed once in each group; conflicts have their own", () => {
    const status = parseRepoStatus('[{"a.txt":[2,9]},{"new/b.txt":[8]},{"c.txt":[16]},{"ignored.log":[15]}]');
    const lists = buildStatusLists("/r", status);
    expect(lists.stagedFiles.map((e) => e.key)).toEqual(["a.txtI"]);
    expect(lists.unstagedFiles.map((e) => e.key)).toEqual(["a.txtW", "new/b.txtW"]);
    expect(lists.conflictFiles.map((e) => e.key)).toEqual(["c.txtC"]);
  });

  test.each([["garbage"], ["{}"], [42]])("an unreadable report %j gives no paths", (v) =>
    expect(parseRepoStatus(v)).toEqual([]),
  );

  test("outgoing commits from record texts; broken ones skipped", () => {
    const id = "0123456789abcdef0123456789abcdef01234567";
    const data = [
      JSON.stringify({
        commit_id: id,
        commit_message: "Fix",
        commit_time: "2024-03-05 14:07:09 UTC",
        commit_author: "Ann",
      }),
      "{",
      7,
    ];
    expect(outgoingCommitEntries(data)).toEqual([
      {
        key: "#cid" + id,
        url: "#cid" + id,
        name: "01234567",
        description: "Fix",
        time: "2024-03-05 14:07:09 UTC",
        author: "Ann",
        type: "commit",
      },
    ]);
  });

  test.each([
    [{ conflict: 0, outgoing: 0, staged: 0, unstaged: 1 }, ["Staged Files", "Unstaged Files"]],
    [
      { conflict: 1, outgoing: 2, staged: 1, unstaged: 0 },
      ["Conflict", "Outgoing Commits", "Staged Files", "Unstaged Files"],
    ],
    [{ conflict: 0, outgoing: 1, staged: 0, unstaged: 0 }, ["Outgoing Commits", "Staged Files", "Unstaged Files"]],
  ])("groups for %j", (n, names) => {
    const e = statusEntry("/r", "f.txt", 9)!;
    const lists = {
      conflictFiles: Array(n.conflict).fill(e),
      stagedFiles: Array(n.staged).fill(e),
      unstagedFiles: Array(n.unstaged).fill(e),
    };
    const outgoing = outgoingCommitEntries(Array(n.outgoing).fill(JSON.stringify({ commit_id: "a".repeat(40) })));
    const groups = buildGroups(lists, outgoing);
    expect(groups.map((g) => g.name)).toEqual(names);
    expect(groups.find((g) => g.kind === "outgoing")?.isExpanded ?? false).toBe(false);
  });

  test.each([
    ["short.txt", "short.txt"],
    ["a".repeat(30), "a".repeat(30)],
    ["a".repeat(31), "a".repeat(30) + "..."],
  ])("cut %s", (name, shown) => expect(cutName(name, 30)).toBe(shown));
});

describe("merge completion", () => {
  const run = (events: MergeEvent[]) => {
    let state: MergeState = { kind: "idle" };
    const calls: string[] = [];
    for (const e of events) {
      const step = mergeStep(state, e);
      state = step.state;
      if (step.continueWith !== undefined) calls.push(step.continueWith);
    }
    return { state: state.kind, calls };
  };
  const s = (conflicts: number): MergeEvent => ({ type: "status", conflicts });
  test.each<[string, MergeEvent[], string, string[]]>([
    ["clean statuses do nothing", [s(0), s(0)], "idle", []],
    [
      "pull conflict resolved continues with the pull's message",
      [{ type: "pullConflict", message: "Merge remote-tracking branch 'origin/main' into main" }, s(1), s(0)],
      "continuing",
      ["Merge remote-tracking branch 'origin/main' into main"],
    ],
    [
      "a merge found at start continues with the default message",
      [s(2), s(1), s(0)],
      "continuing",
      ["Merging from Kestrion"],
    ],
    [
      "continuation done forgets the merge",
      [s(1), s(0), { type: "continueDone", ok: true }, s(0)],
      "idle",
      ["Merging from Kestrion"],
    ],
    [
      "a failed continuation waits, further statuses do not call again",
      [s(1), s(0), { type: "continueDone", ok: false, error: "x" }, s(0), s(0)],
      "failed",
      ["Merging from Kestrion"],
    ],
    [
      "retry after failure calls again with the kept message",
      [{ type: "pullConflict", message: "m" }, s(0), { type: "continueDone", ok: false }, { type: "retry" }],
      "continuing",
      ["m", "m"],
    ],
    ["abort forgets the merge", [s(1), { type: "aborted" }, s(0)], "idle", []],
    [
      "conflicts again after failure go back to merging",
      [{ type: "pullConflict", message: "m" }, s(0), { type: "continueDone", ok: false }, s(1), s(0)],
      "continuing",
      ["m", "m"],
    ],
    ["statuses while continuing do not call twice", [s(1), s(0), s(0), s(0)], "continuing", ["Merging from Kestrion"]],
  ])("%s", (_name, events, state, calls) => expect(run(events)).toEqual({ state, calls }));
});

describe("status refreshes", () => {
  test("one in flight, one queued; every request is answered after a run that started after it", async () => {
    const releases: (() => void)[] = [];
    let runs = 0;
    const refresh = serialRefresher(
      () =>
        new Promise<void>((resolve) => {
          runs++;
          releases.push(resolve);
        }),
    );
    const first = refresh();
    const queued = [refresh(), refresh(), refresh()];
    expect(runs).toBe(1);
    expect(queued[0]).toBe(queued[2]);
    releases[0]();
    await first;
    await Promise.resolve();
    expect(runs).toBe(2);
    releases[1]();
    await Promise.all(queued);
    expect(runs).toBe(2);
    const again = refresh();
    expect(runs).toBe(3);
    releases[2]();
    await again;
  });

  test("a failed run does not stop the next", async () => {
    let n = 0;
    const refresh = serialRefresher(async () => {
      n++;
      if (n === 1) throw new Error("boom");
    });
    await Promise.all([refresh(), refresh()]);
    expect(n).toBe(2);
  });
});
