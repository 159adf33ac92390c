// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, test } from "vitest";
import { defaultUserPreferences } from "../core/preferences";
import { UserPreferenceContext } from "../workspace";
import GitPanel from "./GitPanel";
import { GitHarness, baseAnswers, fakePort, reply } from "./testHarness";

afterEach(cleanup);
// jsdom lays nothing out: give the virtual lists a viewport.
Object.defineProperty(HTMLElement.prototype, "clientHeight", { configurable: true, get: () => 600 });
Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: () => 300 });

const mount = (answers: Record<string, unknown>) => {
  const port = fakePort({ ...baseAnswers(), ...answers });
  render(
    <GitHarness port={port}>
      <GitPanel />
    </GitHarness>,
  );
  return port;
};
const rows = (kind: string) =>
  Array.from(document.querySelectorAll(`[data-testid=git-file-row][data-group=${kind}]`)).map((r) => r.textContent);
const callsOf = (port: ReturnType<typeof fakePort>, name: string) => port.calls.filter((c) => c[0] === name);

describe("GitPanel", { timeout: 30000 }, () => {
  test("without a repository: the not-initialised view and Reload", async () => {
    const port = mount({ find_git_repo: "" });
    await screen.findByText("Git repository not initialized! Initialize a repo and click Reload");
    port.answers.find_git_repo = "/r/.git/";
    fireEvent.click(screen.getByText("Reload"));
    await screen.findByText("Staged Files");
  });

  test("a preference change (a tab switch) looks the repository up again but reloads no status", async () => {
    const port = fakePort(baseAnswers());
    // Calls asked for and not yet answered.
    let open = 0;
    const call = port.commands.call;
    port.commands.call = (async (...args: Parameters<typeof call>) => {
      open++;
      try {
        return await call(...args);
      } finally {
        open--;
      }
    }) as typeof call;
    const tree = (theme: "dark" | "light") => (
      <UserPreferenceContext.Provider
        value={{ userPreference: { ...defaultUserPreferences(), theme }, updateUserPreference: async () => undefined }}
      >
        <GitHarness port={port}>
          <GitPanel />
        </GitHarness>
      </UserPreferenceContext.Provider>
    );
    const { rerender } = render(tree("dark"));
    await screen.findByText("Staged Files");
    // The mount's own loads are over: the authentication and the branch are shown, a status was
    // read, and no call is left unanswered.
    await screen.findByLabelText("Git authenticated");
    await screen.findByText("main");
    await waitFor(() => {
      expect(callsOf(port, "get_repo_status").length).toBeGreaterThan(0);
      expect(open).toBe(0);
    });
    const statuses = callsOf(port, "get_repo_status").length;
    const lookups = callsOf(port, "find_git_repo").length;
    rerender(tree("light"));
    await waitFor(() => {
      expect(callsOf(port, "find_git_repo").length).toBeGreaterThan(lookups);
      expect(open).toBe(0);
    });
    // A reload the answer set off would start in the meantime.
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(callsOf(port, "get_repo_status").length).toBe(statuses);
  });

  test("groups from the status, a staged-and-modified file in both", async () => {
    mount({ get_repo_status: '[{"tests/a.web.tc.vqmx":[2,9]},{"new.txt":[8]}]' });
    await waitFor(() => expect(rows("staged")).toEqual(["a.web.tc.vqmxM"]));
    expect(rows("unstaged")).toEqual(["a.web.tc.vqmxM", "new.txtU"]);
    expect(document.querySelector("[data-testid=git-group-header][data-group=conflict]")).toBeNull();
  });

  test("an empty message of blanks is refused without a call; a message commits and is cleared", async () => {
    const port = mount({ get_repo_status: '[{"a.txt":[1]}]', create_commit: reply(0, "Success") });
    await waitFor(() => expect(rows("staged")).toEqual(["a.txtA"]));
    const input = screen.getByPlaceholderText("Enter commit message") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "  " } });
    fireEvent.click(screen.getByText("Commit"));
    expect(port.notices).toContainEqual({ type: "error", title: "Unable to commit changes: Empty commit message" });
    expect(callsOf(port, "create_commit")).toEqual([]);
    fireEvent.change(input, { target: { value: "Fix login" } });
    fireEvent.click(screen.getByText("Commit"));
    await waitFor(() =>
      expect(callsOf(port, "create_commit")).toEqual([
        ["create_commit", { repoPath: "/r/.git/", commitMessage: "Fix login" }],
      ]),
    );
    await waitFor(() => expect(input.value).toBe(""));
  });

  test("not authenticated: an action opens the authentication dialog instead of running", async () => {
    const port = mount({
      check_auth: reply(-1, "authentication required", { versionControlProvider: "github", type: "https" }),
      get_repo_status: '[{"a.txt":[9]}]',
    });
    await screen.findByText("Git Authentication Failed: authentication required");
    fireEvent.click(screen.getByText("Close"));
    fireEvent.click(screen.getByText("Sync/Push"));
    await screen.findByText("Set your preferred Git Authentication Method");
    expect(callsOf(port, "push_changes")).toEqual([]);
  });

  test("a pull conflict then a clean status continues with the pull's message; a failed continuation keeps the merge", async () => {
    let conflicted = true;
    const port = mount({
      pull_changes: reply(-2, "Conflicts found", {
        conflict: [{ path: "a.txt" }],
        commitMessage: "Merge remote-tracking branch 'origin/main' into main",
      }),
      get_repo_status: () => (conflicted ? '[{"a.txt":[16]}]' : '[{"a.txt":[2]}]'),
      continue_merge: reply(-1, "failed to write tree"),
      abort_merge: reply(0, "Abort Success"),
    });
    await waitFor(() => expect(rows("conflict")).toEqual(["a.txtC"]));
    fireEvent.click(screen.getByText("Sync/Pull"));
    await waitFor(() => expect(callsOf(port, "pull_changes").length).toBe(1));
    conflicted = false;
    // The button reads "Sync/Pull" again only once the first pull has settled.
    const again = await screen.findByText("Sync/Pull");
    await act(async () => {
      fireEvent.click(again);
    });
    await screen.findByText("Unable to complete the merge: failed to write tree");
    expect(callsOf(port, "continue_merge")).toEqual([
      [
        "continue_merge",
        { repoPath: "/r/.git/", commitMessage: "Merge remote-tracking branch 'origin/main' into main" },
      ],
    ]);
    expect(callsOf(port, "abort_merge")).toEqual([]);
    port.answers.continue_merge = reply(0, "All Conflicts are resolved in the file");
    fireEvent.click(screen.getByText("Retry"));
    await waitFor(() => expect(callsOf(port, "continue_merge").length).toBe(2));
    await waitFor(() => expect(screen.queryByText(/Unable to complete the merge/)).toBeNull());
    expect(callsOf(port, "abort_merge")).toEqual([]);
  });
});
