// The git panel in Chromium against kestrion-host on a real repository: a bare remote behind the
// smart-HTTP fake (Basic auth), a second clone that pushes remote changes, and the fake of the
// GitHub API for pull requests.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { artifactsDir, repoRoot, stopGroup, waitFor } from "./lib/procs.mjs";
import { startFake, startWorkbench } from "./lib/workbench.mjs";

const GIT_USER = "tester";
const GIT_PASSWORD = "s3cret-pass";

describe("git panel", () => {
  let wb;
  let iso;
  let gitHttp;
  let prApi;
  let page;
  let project;
  let bare;
  let other;
  let gitEnv;

  const git = (cwd, ...args) => execFileSync("git", args, { cwd, env: gitEnv, encoding: "utf8" }).trim();
  const shot = async (name) => {
    mkdirSync(artifactsDir, { recursive: true });
    await page.screenshot({ path: path.join(artifactsDir, `git-${name}.png`) });
  };
  const header = (kind) => page.locator(`[data-testid=git-group-header][data-group=${kind}]`);
  const fileRows = (kind) => page.locator(`[data-testid=git-file-row][data-group=${kind}]`);
  const rowsOf = async (kind) => (await fileRows(kind).allInnerTexts()).map((t) => t.replace(/\s+/g, " ").trim());
  // Sorted: the order is libgit2's status order.
  const waitRows = (kind, expected) =>
    waitFor(async () => JSON.stringify((await rowsOf(kind)).sort()) === JSON.stringify([...expected].sort()), {
      what: `${kind} rows ${JSON.stringify(expected)}`,
      timeoutMs: 15000,
    }).catch(async (e) => {
      throw new Error(`${e.message}; have ${JSON.stringify(await rowsOf(kind))}`);
    });
  const rowAction = async (kind, name, action) => {
    const row = fileRows(kind).filter({ hasText: name });
    await row.hover();
    await row.getByRole("button", { name: action, exact: true }).click();
  };
  const groupAction = async (kind, action) => {
    await header(kind).hover();
    await header(kind).getByRole("button", { name: action, exact: true }).click();
  };

  before(async () => {
    prApi = await startFake("pr_api.py");
    wb = await startWorkbench({
      name: "git",
      settings: { githubWebHost: "github.example.test", githubApiBaseUrl: prApi.base },
    });
    iso = wb.iso;
    gitEnv = { ...iso.env, GIT_CONFIG_NOSYSTEM: "1", GIT_TERMINAL_PROMPT: "0" };
    const remotes = path.join(iso.root, "remotes");
    bare = path.join(remotes, "github", "octo", "shop.git");
    mkdirSync(bare, { recursive: true });
    git(bare, "init", "-q", "--bare", "-b", "main");
    gitHttp = await startFake(path.join(repoRoot, "tests/fakes/git_http.py"), [
      remotes,
      GIT_USER,
      GIT_PASSWORD,
      path.join(iso.root, "git_http.log"),
    ]);
    gitHttp.url = `${gitHttp.base}/github/octo/shop.git`;

    // The project: a repository with two commits, pushed to the bare remote, tracking origin/main.
    project = path.join(iso.root, "projects", "shop");
    mkdirSync(path.join(project, "tests"), { recursive: true });
    writeFileSync(path.join(project, "qzp.json"), JSON.stringify({ id: "p-1", name: "Checkout Flow" }));
    writeFileSync(path.join(project, "tests", "login.web.tc.vqmx"), "open page\nclick login\ntype user\n");
    writeFileSync(path.join(project, "notes.txt"), "first\n");
    git(project, "init", "-q", "-b", "main");
    git(project, "config", "user.name", "Ann Tester");
    git(project, "config", "user.email", "ann@example.test");
    git(project, "add", ".");
    git(project, "commit", "-q", "-m", "Initial project");
    writeFileSync(path.join(project, "notes.txt"), "first\nsecond\n");
    git(project, "commit", "-q", "-am", "Second note");
    git(project, "push", "-q", bare, "main");
    git(project, "remote", "add", "origin", gitHttp.url);
    git(project, "update-ref", "refs/remotes/origin/main", "HEAD");
    git(project, "branch", "-q", "--set-upstream-to=origin/main", "main");

    other = path.join(iso.root, "other");
    git(iso.root, "clone", "-q", bare, other);
    git(other, "config", "user.name", "Bob Remote");
    git(other, "config", "user.email", "bob@example.test");

    page = await wb.openPage({ viewport: { width: 1280, height: 760 } });
    await wb.signInAndOpen(page, project, { userPreference: { theme: "dark" } });
  });

  after(async () => {
    await wb?.stop();
    for (const fake of [gitHttp, prApi]) await stopGroup(fake?.child);
  });

  test("HTTPS credentials are stored through the dialog and checked again", async () => {
    await page.locator("[data-testid=nav-item-git]").click();
    await page.waitForSelector("[data-testid=git-panel]");
    // No stored credentials: the check fails and the dialog opens on its own.
    await page.waitForSelector("[data-testid=git-auth-dialog]", { timeout: 20000 });
    await page.waitForSelector("[data-testid=git-auth-dialog] >> text=Git Authentication Failed:");
    await shot("auth-dialog");
    await page.getByRole("tab", { name: "HTTPS" }).click();
    const submit = page.locator("[data-testid=git-auth-submit]");
    assert.equal(await submit.isDisabled(), true, "Submit waits for user name and password");
    await page.getByPlaceholder("Enter your Username").fill(GIT_USER);
    await page.getByPlaceholder("Enter your password").fill(GIT_PASSWORD);
    assert.equal(await page.getByPlaceholder("Enter your password").getAttribute("type"), "password");
    await submit.click();
    await page.waitForSelector("[data-testid=git-auth-dialog]", { state: "detached" });
    await page.waitForSelector('[data-testid=git-auth-light][aria-label="Git authenticated"]', { timeout: 20000 });
    const stored = await page.evaluate(() => window.__kestrionTest.invokeCommand("read_git_creds", { projId: "p-1" }));
    assert.equal(stored.username, GIT_USER);
    assert.notEqual(stored.password, GIT_PASSWORD, "the password is stored protected");
    const requests = readFileSync(path.join(iso.root, "git_http.log"), "utf8");
    assert.match(requests, new RegExp(`"user": "${GIT_USER}"`), "the check reached the remote with the stored user");
  });

  test("groups after edits; stage, unstage, discard one and all; the diff of an entry", async () => {
    await waitRows("unstaged", []);
    await page.waitForSelector("[data-testid=git-empty-row][data-group=unstaged] >> text=Nothing to show here");
    writeFileSync(path.join(project, "tests", "login.web.tc.vqmx"), "open page\nclick login button\ntype user\n");
    mkdirSync(path.join(project, "pages"), { recursive: true });
    writeFileSync(path.join(project, "pages", "home.page.vqmx"), "element one\n");
    await waitRows("unstaged", ["login.web.tc.vqmx M", "home.page.vqmx U"]);
    await shot("panel-unstaged");

    await page.locator("[data-testid=git-file-row]", { hasText: "login.web.tc.vqmx" }).click();
    // A test case is compared step by step: only the changed step is tinted.
    const changed = (side) =>
      page.locator(`[data-testid=git-structural-diff] [data-testid=merge-cell-${side}][data-conflict]`).allInnerTexts();
    await page.waitForSelector("[data-testid=git-diff-view] [data-testid=git-structural-diff]");
    await waitFor(async () => (await changed("lhs")).length === 1, { what: "the changed step" });
    // These lines are no steps of the catalogue: the rows say so after the text.
    assert.match((await changed("lhs"))[0], /^click login Invalid Step/);
    assert.match((await changed("rhs"))[0], /^click login button Invalid Step/);
    await shot("diff-view");

    await rowAction("unstaged", "home.page.vqmx", "Stage changes");
    await waitRows("staged", ["home.page.vqmx A"]);
    await waitRows("unstaged", ["login.web.tc.vqmx M"]);
    await rowAction("staged", "home.page.vqmx", "Unstage changes");
    await waitRows("staged", []);
    await groupAction("unstaged", "Stage all changes");
    await waitRows("staged", ["login.web.tc.vqmx M", "home.page.vqmx A"]);
    await groupAction("staged", "Unstage all changes");
    await waitRows("staged", []);
    await waitRows("unstaged", ["login.web.tc.vqmx M", "home.page.vqmx U"]);

    // Discard one file: that entry's own changes, nothing else.
    writeFileSync(path.join(project, "notes.txt"), "first\nsecond\nthird\n");
    await waitRows("unstaged", ["login.web.tc.vqmx M", "notes.txt M", "home.page.vqmx U"]);
    await rowAction("unstaged", "notes.txt", "Discard changes");
    await page.waitForSelector("[data-testid=git-dialog-git-discard-file] >> text=Discard changes to notes.txt");
    await shot("discard-file");
    await page.getByRole("button", { name: "Discard", exact: true }).click();
    await waitRows("unstaged", ["login.web.tc.vqmx M", "home.page.vqmx U"]);
    assert.equal(readFileSync(path.join(project, "notes.txt"), "utf8"), "first\nsecond\n");
    assert.match(readFileSync(path.join(project, "tests", "login.web.tc.vqmx"), "utf8"), /click login button/);

    // Discard all: tracked files return to HEAD, the untracked file stays.
    await groupAction("unstaged", "Discard all changes");
    await page.waitForSelector("[data-testid=git-dialog-git-discard] >> text=Discard All Changes");
    await page.getByRole("button", { name: "Discard", exact: true }).click();
    await waitRows("unstaged", ["home.page.vqmx U"]);
    assert.doesNotMatch(readFileSync(path.join(project, "tests", "login.web.tc.vqmx"), "utf8"), /click login button/);
  });

  test("commit, outgoing commits, push to the smart-HTTP remote", async () => {
    const commit = page.locator("[data-testid=git-commit]");
    assert.equal(await commit.isDisabled(), true, "nothing staged");
    await rowAction("unstaged", "home.page.vqmx", "Stage changes");
    await waitRows("staged", ["home.page.vqmx A"]);
    const message = page.getByPlaceholder("Enter commit message");
    await message.fill("   ");
    await commit.click();
    await page.waitForSelector("text=Unable to commit changes: Empty commit message");
    assert.equal(git(project, "rev-list", "--count", "HEAD"), "2");
    await message.fill("Add the home page");
    await commit.click();
    await waitRows("staged", []);
    assert.equal(await message.inputValue(), "");
    assert.equal(git(project, "log", "-1", "--format=%s"), "Add the home page");
    await header("outgoing").locator("[aria-expanded=false]").click();
    assert.match(await page.locator("[data-testid=git-commit-row]").innerText(), /^[0-9a-f]{8} - Add the home page$/);
    await shot("panel-outgoing");

    await page.locator("[data-testid=git-push]").click();
    await page.waitForSelector("text=Push Complete", { timeout: 20000 });
    assert.equal(git(bare, "log", "-1", "--format=%s", "main"), "Add the home page");
    await header("outgoing").waitFor({ state: "detached" });
  });

  test("a fast-forward pull brings a change pushed from another clone", async () => {
    git(other, "pull", "-q", bare, "main");
    writeFileSync(path.join(other, "remote.txt"), "from the other clone\n");
    git(other, "add", ".");
    git(other, "commit", "-q", "-m", "Remote change");
    git(other, "push", "-q", bare, "HEAD:main");
    await page.locator("[data-testid=git-pull]").click();
    await page.waitForSelector("text=Updated branch by Fast-forward", { timeout: 20000 });
    assert.equal(git(project, "log", "-1", "--format=%s"), "Remote change");
    assert.equal(existsSync(path.join(project, "remote.txt")), true);
  });

  test("history rows", async () => {
    await page.getByRole("button", { name: "Commit History" }).click();
    await page.waitForSelector("[data-testid=git-history-row]");
    const rows = await page.locator("[data-testid=git-history-row]").allInnerTexts();
    assert.equal(rows.length, 4);
    for (const text of ["Remote change", "Add the home page", "Second note", "Initial project"])
      assert.ok(
        rows.some((r) => r.startsWith(text)),
        text,
      );
    assert.match(
      rows.find((r) => r.startsWith("Remote change")),
      /Bob Remote[\s\S]*[0-9a-f]{40}/,
    );
    await shot("history");
    await page.getByRole("button", { name: "Close" }).click();
  });

  test("branch creation and checkout with and without local changes", async () => {
    await page.locator("[data-testid=git-branch-button]").click();
    await page.waitForSelector("[data-testid=git-branch-switcher] >> text=Local Branches");
    await page.getByPlaceholder("Enter Branch Name").fill("feature-x");
    await page.getByRole("button", { name: "New Branch" }).click();
    await page.waitForSelector("[data-testid=git-branch-entry] >> text=feature-x");
    assert.match(git(project, "branch", "--list", "feature-x"), /feature-x/);
    await shot("branches");
    // Without local changes the checkout happens at once.
    await page.locator("[data-testid=git-branch-entry]", { hasText: "feature-x" }).click();
    await waitFor(() => git(project, "rev-parse", "--abbrev-ref", "HEAD") === "feature-x", {
      what: "checkout of feature-x",
    });
    await page.waitForSelector("[data-testid=git-branch-entry][aria-selected=true] >> text=feature-x");
    await page.getByRole("button", { name: "Close" }).click();
    await page.waitForSelector("[data-testid=git-branch-button] >> text=feature-x");

    // With local changes it asks first.
    writeFileSync(path.join(project, "scratch.txt"), "local\n");
    await waitRows("unstaged", ["scratch.txt U"]);
    await page.locator("[data-testid=git-branch-button]").click();
    await page.locator("[data-testid=git-branch-entry]", { hasText: /^main$/ }).click();
    await page.waitForSelector(
      "[data-testid=git-checkout-warning] >> text=Are you sure you want to checkout this branch? Your local changes will be stashed",
    );
    await shot("checkout-warning");
    await page.getByRole("button", { name: "Stash and Checkout" }).click();
    await waitFor(() => git(project, "rev-parse", "--abbrev-ref", "HEAD") === "main", { what: "checkout of main" });
    await page.getByRole("button", { name: "Close" }).click();
    await page.waitForSelector("[data-testid=git-branch-button] >> text=main");
  });

  test("a pull with conflicts, resolved and staged, commits the merge with the pull's message", async () => {
    git(other, "pull", "-q", bare, "main");
    writeFileSync(path.join(other, "notes.txt"), "first\nsecond from bob\n");
    git(other, "commit", "-q", "-am", "Bob's note");
    git(other, "push", "-q", bare, "HEAD:main");
    writeFileSync(path.join(project, "notes.txt"), "first\nsecond from ann\n");
    git(project, "commit", "-q", "-am", "Ann's note");
    await page.locator("[data-testid=git-pull]").click();
    await page.waitForSelector("text=Conflicts found", { timeout: 20000 });
    await waitRows("conflict", ["notes.txt C"]);
    await fileRows("conflict").click();
    await page.waitForSelector("[data-testid=conflict-editor] >> text=second from ann");
    await shot("conflict");
    await page.locator("[data-testid=conflict-editor]").getByText("Accept Both").first().click();
    await page.locator("[data-testid=conflict-editor]").getByRole("button", { name: "Save & Stage" }).click();
    await page.waitForSelector("text=All Conflicts are resolved in the file", { timeout: 20000 });
    assert.equal(git(project, "log", "-1", "--format=%s"), "Merge remote-tracking branch 'origin/main' into main");
    assert.equal(git(project, "log", "-1", "--format=%P").split(" ").length, 2);
    assert.equal(existsSync(path.join(project, ".git", "MERGE_HEAD")), false);
    assert.equal(readFileSync(path.join(project, "notes.txt"), "utf8"), "first\nsecond from ann\nsecond from bob\n");
    await waitRows("conflict", []);
  });

  test("the pull-request list and a file's branch diff from the fake", async () => {
    // A feature branch on the remote side and an origin on the provider's host.
    git(project, "checkout", "-q", "-b", "tmp-feature");
    writeFileSync(path.join(project, "tests", "login.web.tc.vqmx"), "open page\nclick sign in\ntype user\n");
    git(project, "commit", "-q", "-am", "Rename the button");
    git(project, "update-ref", "refs/remotes/origin/feature", "HEAD");
    git(project, "checkout", "-q", "main");
    git(project, "branch", "-q", "-D", "tmp-feature");
    git(project, "remote", "set-url", "origin", "https://github.example.test/octo/shop.git");
    const pr = {
      number: 7,
      title: "<b>Sign-in</b> wording",
      state: "open",
      created_at: "2024-03-05T14:07:09Z",
      updated_at: "2024-03-06T10:00:00Z",
      html_url: "https://github.example.test/octo/shop/pull/7",
      user: { login: "octocat" },
      base: { ref: "main" },
      head: { ref: "feature" },
    };
    const file = (filename, status, additions, deletions) => ({
      sha: "x",
      filename,
      status,
      additions,
      deletions,
      changes: additions + deletions,
      blob_url: `https://github.example.test/b/${filename}`,
      raw_url: `https://github.example.test/r/${filename}`,
      contents_url: "",
      patch: "",
    });
    await prApi.control("/__script", {
      "GET /repos/octo/shop/pulls": { status: 200, body: JSON.stringify([pr]) },
      "GET /repos/octo/shop/pulls/7/files": {
        status: 200,
        body: JSON.stringify([
          file("tests/login.web.tc.vqmx", "modified", 1, 1),
          file("tests/deep/new-checkout-flow.web.tc.vqmx", "added", 5, 0),
          file("old.txt", "removed", 0, 2),
        ]),
      },
    });

    await page.getByRole("button", { name: "Pull Requests" }).click();
    // No token stored yet: the secrets form first.
    await page.waitForSelector(
      "[data-testid=git-pr-secrets] >> text=If you want to access advanced features like Pull Requests, then provide your github API tokens with PR access",
    );
    await page.getByPlaceholder("Enter your token").fill("ghp_token_123");
    await page.locator("[data-testid=git-pr-secrets-submit]").click();
    await page.waitForSelector("[data-testid=git-pr-row]");
    const row = await page.locator("[data-testid=git-pr-row]").innerText();
    assert.match(row, /#7/);
    assert.match(row, /<b>Sign-in<\/b> wording/, "titles are text");
    assert.match(row, /Status: open/);
    assert.match(row, /octocat/);
    assert.match(row, /feature → main/);
    const calls = await prApi.control("/__log");
    const auth = calls.find((c) => c.path === "/repos/octo/shop/pulls")?.headers;
    assert.ok(JSON.stringify(auth ?? {}).includes("ghp_token_123"), "the stored token reaches the API");
    await shot("pr-list");

    await page.locator("[data-testid=git-pr-row]").click();
    await page.waitForSelector("[data-testid=git-pr-dialog] >> text=PR #7 from feature to main");
    await page.waitForSelector("[data-testid=git-pr-file]");
    assert.deepEqual(await page.locator("[data-testid=git-pr-folder]").allInnerTexts(), ["tests", "deep"]);
    assert.deepEqual(await page.locator("[data-testid=git-pr-file]").allInnerTexts(), [
      "login.web.tc.vqmx",
      "new-checkout-flow.we...",
      "old.txt",
    ]);
    assert.equal(await page.locator("[data-testid=git-pr-file]").first().getAttribute("title"), "modified: +1, -1");
    await page.getByPlaceholder("Filter files...").fill("LOGIN");
    await waitFor(async () => (await page.locator("[data-testid=git-pr-file]").count()) === 1, { what: "the filter" });
    await page.getByPlaceholder("Filter files...").fill("");
    await page.waitForSelector("text=Select a file to view changes");
    await page.locator("[data-testid=git-pr-file]", { hasText: "login.web.tc.vqmx" }).click();
    await page.waitForSelector("[data-testid=git-pr-dialog] [data-testid=git-structural-diff]", { timeout: 20000 });
    const cell = (side) =>
      page.locator(`[data-testid=git-pr-dialog] [data-testid=merge-cell-${side}][data-conflict]`).allInnerTexts();
    await waitFor(async () => (await cell("lhs")).length === 1, { what: "the changed step of the pull request" });
    assert.match((await cell("lhs"))[0], /^click login /);
    assert.match((await cell("rhs"))[0], /^click sign in /);
    await shot("pr-files");
    assert.deepEqual(page.errors, []);
  });
});
