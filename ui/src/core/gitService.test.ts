import { describe, expect, test } from "vitest";
import type { GitNotice } from "./git";
import { createGitService } from "./gitService";
import type { Result } from "./result";

function harness(answers: Record<string, Result<unknown>>) {
  const calls: [string, Record<string, unknown>][] = [];
  const notices: GitNotice[] = [];
  const writes: string[] = [];
  const svc = createGitService(
    async (name, args) => {
      calls.push([name, args]);
      return answers[name] ?? { success: false, error: `no answer for ${name}` };
    },
    (n) => notices.push(n),
    async (path, text) => {
      writes.push(`${path}=${text}`);
      return path.includes("readonly")
        ? { success: false, error: "permission denied" }
        : { success: true, data: undefined };
    },
  );
  return { svc, calls, notices, writes };
}

const ok = (message: string) => ({ success: true as const, data: JSON.stringify({ code: 0, message }) });
const bad = (message: string, code = -1) => ({ success: true as const, data: JSON.stringify({ code, message }) });

describe("notification rule of each function", () => {
  type Fn = (s: ReturnType<typeof createGitService>) => Promise<unknown>;
  const table: [string, string, Fn, "toast" | "errors" | "success" | "none"][] = [
    ["findCurrentBranch", "find_current_branch", (s) => s.findCurrentBranch("/r"), "errors"],
    ["checkoutBranch", "checkout_branch", (s) => s.checkoutBranch("/r", "b", "local", "p"), "toast"],
    ["createBranch", "create_branch", (s) => s.createBranch("/r", "b"), "toast"],
    ["modifyFileStatus", "modify_file_status", (s) => s.modifyFileStatus("/r", ".", "stage"), "errors"],
    ["createCommit", "create_commit", (s) => s.createCommit("/r", "m"), "toast"],
    ["getOutgoingCommits", "get_outgoing_commits", (s) => s.getOutgoingCommits("/r", "main"), "none"],
    ["pushChanges", "push_changes", (s) => s.pushChanges("p", "/r", "main"), "toast"],
    ["pullChanges", "pull_changes", (s) => s.pullChanges("p", "/r", "main"), "toast"],
    ["gitShow", "git_show", (s) => s.gitShow("/r", "a", "I"), "none"],
    ["abortMerge", "abort_merge", (s) => s.abortMerge("/r"), "toast"],
    ["continueMerge", "continue_merge", (s) => s.continueMerge("/r", "m"), "toast"],
    ["checkAuth", "check_auth", (s) => s.checkAuth("p", "/r"), "success"],
    ["storeCreds", "store_creds", (s) => s.storeCreds("p", { apiToken: "t" }), "toast"],
    ["resetCreds", "reset_creds", (s) => s.resetCreds("p"), "toast"],
  ];
  test.each(table)("%s", async (_fn, cmd, run, rule) => {
    const good = harness({ [cmd]: ok("fine") });
    await run(good.svc);
    const failed = harness({ [cmd]: bad("broke", 5) });
    await run(failed.svc);
    const refused = harness({});
    await run(refused.svc);
    expect(good.notices.length > 0).toBe(rule === "toast" || rule === "success");
    expect(failed.notices.length > 0).toBe(rule === "toast" || rule === "errors");
    if (rule === "toast" || rule === "errors")
      expect(refused.notices).toEqual([{ type: "error", title: `no answer for ${cmd}` }]);
    if (good.notices.length) expect(good.notices[0]).toEqual({ type: "success", title: "fine" });
  });

  test("store_creds replies with an object and sends only the given members", async () => {
    const h = harness({
      store_creds: { success: true, data: { code: 0, message: "Git Credentials added Successfully" } },
    });
    expect(await h.svc.storeCreds("p", { username: "u", password: "pw", apiToken: undefined })).toEqual({
      code: 0,
      message: "Git Credentials added Successfully",
    });
    expect(h.calls[0]).toEqual(["store_creds", { projId: "p", username: "u", password: "pw" }]);
  });
});

describe("commands without a reply frame", () => {
  test("status, branches and history read their texts; failures give empty lists", async () => {
    const h = harness({
      get_repo_status: { success: true, data: '[{"a":[9]}]' },
      get_repo_branches: { success: true, data: '{"local_branches":["main"],"remote_branches":["origin/main"]}' },
      get_commit_history: { success: true, data: "garbage" },
      find_git_repo: { success: true, data: "/r/.git/" },
    });
    expect(await h.svc.getRepoStatus("/r")).toEqual([{ path: "a", codes: [9] }]);
    expect(await h.svc.getRepoBranches("/r")).toEqual({ local_branches: ["main"], remote_branches: ["origin/main"] });
    expect(await h.svc.getCommitHistory("/r")).toEqual([]);
    expect(await h.svc.findGitRepo("/r")).toBe("/r/.git/");
    const none = harness({});
    expect(await none.svc.findGitRepo("/x")).toBe("");
    expect(await none.svc.getRepoBranches("/x")).toEqual({ local_branches: [], remote_branches: [] });
    expect(await none.svc.readGitCreds("p")).toEqual({});
    expect(await none.svc.getPrs("p", "/r")).toEqual({ success: false, error: "no answer for get_prs" });
  });

  test("the branch diff is an object", async () => {
    const h = harness({ get_diff_from_branch_file: { success: true, data: { head: "h", base: "b" } } });
    expect(await h.svc.getDiffFromBranchFile("p", "/r", "main", "feature", "a.txt")).toEqual({
      success: true,
      data: { base: "b", head: "h" },
    });
    expect(h.calls[0][1]).toEqual({ projId: "p", repoPath: "/r", base: "main", head: "feature", filePath: "a.txt" });
  });
});

describe("saveAndStage", () => {
  test("writes, then stages the relative path", async () => {
    const h = harness({ modify_file_status: ok("success") });
    expect((await h.svc.saveAndStage("/r", "/w/a.txt", "a.txt", "x")).code).toBe(0);
    expect(h.writes).toEqual(["/w/a.txt=x"]);
    expect(h.calls).toEqual([["modify_file_status", { repoPath: "/r", filePath: "a.txt", action: "stage" }]]);
  });

  test("a failed staging is reported and never aborts the merge", async () => {
    const h = harness({ modify_file_status: bad("index locked", 12) });
    expect((await h.svc.saveAndStage("/r", "/w/a.txt", "a.txt", "x")).code).toBe(12);
    expect(h.calls.map((c) => c[0])).toEqual(["modify_file_status"]);
    expect(h.notices).toEqual([{ type: "error", title: "index locked" }]);
  });

  test("a failed write stages nothing", async () => {
    const h = harness({});
    expect(await h.svc.saveAndStage("/r", "/readonly/a.txt", "a.txt", "x")).toEqual({
      code: -1,
      message: "permission denied",
    });
    expect(h.calls).toEqual([]);
  });
});
