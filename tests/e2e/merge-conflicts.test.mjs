// Merge conflicts from a real pull, resolved in the conflict editor by file kind: a test case
// (both steps kept), a page (the incoming element), custom functions (the whole incoming
// function), constants (the local row), a plain text file (chunks), and a side that does not
// read (text mode). The merge then completes with the pull's message; a changed page afterwards
// is shown in its structural view.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { repoRoot, stopGroup, waitFor } from "./lib/procs.mjs";
import { startFake, startWorkbench, writeFiles } from "./lib/workbench.mjs";

const USER = "tester";
const PASSWORD = "merge-pass";

const testCase = (user) =>
  [
    ">>testDataType: NONE",
    ">>summary: Checkout",
    ">>tags: web",
    ">>priority: 0",
    "",
    "",
    "--Open URL-- [[https://shop.test]] ",
    `--Input value-- [[${user}]] --in-- {{Login > user}} `,
    "--Reload page-- ",
    "",
  ].join("\n");
const page = (locator) =>
  [">>summary: Login", "", `==user;CSS;${locator};Input;[];[];[];;==`, "==pass;CSS;#pass;Input;[];[];[];;==", ""].join("\n");
const functions = (message, extra = []) =>
  [
    ">>summary: utils",
    "",
    "",
    "^^greet(n:text)",
    "\t--Print log-- ::n:: ",
    `\t--Print log-- [[${message}]] `,
    "",
    "^^",
    ...extra,
    "",
  ].join("\n");
const FAREWELL = ["", "^^farewell()", "\t--Print log-- [[bye]] ", "", "^^"];
const constants = (url) =>
  JSON.stringify([{ environments: ["staging"], isDefault: true, constants: [{ name: "SITE_URL", type: "url", value: url }] }], null, 4);

describe("merge conflicts by file kind", () => {
  let wb;
  let gitHttp;
  let page_;
  let project;
  let other;
  let gitEnv;
  const git = (cwd, ...args) => execFileSync("git", args, { cwd, env: gitEnv, encoding: "utf8" }).trim();
  const conflictRow = (name) => page_.locator("[data-testid=git-file-row][data-group=conflict]", { hasText: name });
  const editor = () => page_.locator("[data-testid=conflict-editor]");
  const saveAndStage = async (name) => {
    await editor().getByRole("button", { name: "Save & Stage" }).click();
    await waitFor(async () => (await conflictRow(name).count()) === 0, { what: `${name} to leave the conflicts` });
  };

  before(async () => {
    wb = await startWorkbench({ name: "merge" });
    gitEnv = { ...wb.iso.env, GIT_CONFIG_NOSYSTEM: "1", GIT_TERMINAL_PROMPT: "0" };
    const remotes = path.join(wb.iso.root, "remotes");
    // The provider is told by the remote's address, as on GitHub.
    const bare = path.join(remotes, "github", "octo", "shop.git");
    mkdirSync(bare, { recursive: true });
    git(bare, "init", "-q", "--bare", "-b", "main");
    gitHttp = await startFake(path.join(repoRoot, "tests/fakes/git_http.py"), [remotes, USER, PASSWORD, path.join(wb.iso.root, "git_http.log")]);

    project = wb.project("shop", {
      "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
      "test/Checkout.web.tc.vqmx": testCase("ann"),
      "page/Login.page.vqmx": page("#user"),
      "custom-functions/functions/utils.fn.vqmx": functions("hello"),
      "global-data/shop.const.vqmx": constants("https://base.test"),
      "global-data/broken.const.vqmx": constants("https://base.test"),
      "notes.txt": "first\nsecond\n",
    });
    git(project, "init", "-q", "-b", "main");
    git(project, "config", "user.name", "Ann Tester");
    git(project, "config", "user.email", "ann@example.test");
    git(project, "add", ".");
    git(project, "commit", "-q", "-m", "Initial project");
    git(project, "push", "-q", bare, "main");
    git(project, "remote", "add", "origin", `${gitHttp.base}/github/octo/shop.git`);
    git(project, "update-ref", "refs/remotes/origin/main", "HEAD");
    git(project, "branch", "-q", "--set-upstream-to=origin/main", "main");

    other = path.join(wb.iso.root, "other");
    git(wb.iso.root, "clone", "-q", bare, other);
    git(other, "config", "user.name", "Bob Remote");
    git(other, "config", "user.email", "bob@example.test");
    writeFiles(other, {
      "test/Checkout.web.tc.vqmx": testCase("bob"),
      "page/Login.page.vqmx": page("#user-incoming"),
      "custom-functions/functions/utils.fn.vqmx": functions("hi from bob", FAREWELL),
      "global-data/shop.const.vqmx": constants("https://bob.test"),
      "global-data/broken.const.vqmx": "{ not json",
      "notes.txt": "first\nsecond from bob\n",
    });
    git(other, "commit", "-q", "-am", "Bob's changes");
    git(other, "push", "-q", bare, "HEAD:main");
    writeFiles(project, {
      "test/Checkout.web.tc.vqmx": testCase("carol"),
      "page/Login.page.vqmx": page("#user-local"),
      "custom-functions/functions/utils.fn.vqmx": functions("hi from ann"),
      "global-data/shop.const.vqmx": constants("https://ann.test"),
      "global-data/broken.const.vqmx": constants("https://ann.test"),
      "notes.txt": "first\nsecond from ann\n",
    });
    git(project, "commit", "-q", "-am", "Ann's changes");

    page_ = await wb.openPage({ viewport: { width: 1280, height: 800 } });
    await wb.signInAndOpen(page_, project);
    // The remote's credentials, as the authentication dialog would store them.
    const stored = await page_.command("store_creds", { projId: "p-1", username: USER, password: PASSWORD });
    assert.equal((typeof stored === "string" ? JSON.parse(stored) : stored).code, 0, JSON.stringify(stored));
  });

  after(async () => {
    await wb?.stop();
    await stopGroup(gitHttp?.child);
  });

  test("a pull with conflicts in six files, each resolved in its kind's view, completes the merge", async () => {
    await page_.locator("[data-testid=nav-item-git]").click();
    await page_.waitForSelector('[data-testid=git-auth-light][aria-label="Git authenticated"]', { timeout: 30000 });
    await page_.locator("[data-testid=git-pull]").click();
    // A failed pull shows its message in an alert: a red run says what git answered.
    const outcome = await waitFor(
      async () =>
        ((await page_.locator("text=Conflicts found").count()) > 0 && "conflicts") ||
        ((await page_.locator("[data-testid=git-alert]").count()) > 0 && "alert"),
      { timeoutMs: 60000, what: "the pull's conflicts" },
    );
    if (outcome === "alert") assert.fail(`the pull failed: ${await page_.locator("[data-testid=git-alert]").innerText()}`);
    await waitFor(async () => (await page_.locator("[data-testid=git-file-row][data-group=conflict]").count()) === 6, {
      what: "six conflict rows",
    });

    // Test case: the steps tab opens on the conflict; both steps kept, the local one first.
    await conflictRow("Checkout.web.tc").click();
    await editor().locator("[role=tab][aria-selected=true]", { hasText: "steps" }).waitFor();
    await page_.shot("test-case");
    await editor().locator("[data-testid=merge-cell-lhs][data-conflict=open]").getByText("Accept Both").click();
    await saveAndStage("Checkout.web.tc");
    const tc = readFileSync(path.join(project, "test/Checkout.web.tc.vqmx"), "utf8");
    assert.ok(tc.includes(">>priority: 0\n"), tc);
    assert.ok(
      tc.includes("--Input value-- [[carol]] --in-- {{Login > user}} \n--Input value-- [[bob]] --in-- {{Login > user}} \n"),
      tc,
    );

    // Page: the incoming element, written in the page format.
    await conflictRow("Login.page").click();
    await editor().getByText("#user-local").waitFor();
    await page_.shot("page");
    await editor().getByText("Accept Incoming").first().click();
    await saveAndStage("Login.page");
    const pageText = readFileSync(path.join(project, "page/Login.page.vqmx"), "utf8");
    assert.ok(pageText.includes("==user;CSS;#user-incoming;Input;[];[];[];;==\n"), pageText);
    assert.ok(!pageText.includes("<<<<<<<"), pageText);

    // Custom functions: the changed step taken from the incoming side, and the function only the
    // incoming side has taken whole.
    await conflictRow("utils.fn").click();
    const whole = editor().locator("[data-testid=merge-whole-function]");
    await whole.waitFor();
    assert.equal(await whole.count(), 1, "only the function present on one side offers the whole replacement");
    await page_.shot("functions");
    await editor().locator("[data-testid=merge-cell-rhs][data-conflict=open]", { hasText: "hi from bob" }).getByText("Accept Incoming").click();
    await whole.getByText("Accept Incoming").click();
    await saveAndStage("utils.fn");
    const fn = readFileSync(path.join(project, "custom-functions/functions/utils.fn.vqmx"), "utf8");
    assert.ok(fn.includes("\t--Print log-- ::n:: \n\t--Print log-- [[hi from bob]] \n"), fn);
    assert.ok(fn.includes("^^farewell()\n\t--Print log-- [[bye]] \n"), fn);

    // Constants: the local row, 4-space JSON.
    await conflictRow("shop.const").click();
    await editor().getByText("https://ann.test").waitFor();
    await page_.shot("constants");
    await editor().getByText("Accept Outgoing").first().click();
    await saveAndStage("shop.const");
    assert.equal(readFileSync(path.join(project, "global-data/shop.const.vqmx"), "utf8"), constants("https://ann.test"));

    // Text: the incoming chunk.
    await conflictRow("notes.txt").click();
    await editor().getByText("second from ann").waitFor();
    await editor().getByText("Accept Incoming").first().click();
    await saveAndStage("notes.txt");
    assert.equal(readFileSync(path.join(project, "notes.txt"), "utf8"), "first\nsecond from bob\n");

    // A side that does not read: the text editor, enabled once no marker is left.
    await conflictRow("broken.const").click();
    const notice = page_.locator("[data-sonner-toast]", {
      hasText: "File seems to have been edited outside of Kestrion application. Please edit it in text mode.",
    });
    await notice.waitFor();
    // The notice sits over the editor's buttons and stays while the pointer rests on it.
    await notice.getByRole("button", { name: "Close toast" }).click();
    await notice.waitFor({ state: "detached" });
    await editor().getByText(/the file seems to have been corrupted/).waitFor();
    await page_.shot("corrupted");
    await editor().getByRole("button", { name: "Edit as text" }).click();
    const textEditor = page_.locator("[data-testid=conflict-text-editor]");
    await textEditor.getByText("1 conflict left").waitFor();
    const fixed = constants("https://fixed.test");
    await textEditor.locator(".cm-content").fill(fixed);
    await textEditor.getByText("No conflicts left").waitFor();
    await textEditor.getByRole("button", { name: "Save & Stage" }).click();
    await waitFor(async () => (await conflictRow("broken.const").count()) === 0, { what: "the last conflict to go" });
    assert.equal(readFileSync(path.join(project, "global-data/broken.const.vqmx"), "utf8"), fixed);

    // Every conflict resolved: the panel completes the merge with the pull's message.
    await waitFor(() => !existsSync(path.join(project, ".git", "MERGE_HEAD")), { what: "the merge to complete" });
    assert.equal(git(project, "log", "-1", "--format=%s"), "Merge remote-tracking branch 'origin/main' into main");
    assert.equal(git(project, "log", "-1", "--format=%P").split(" ").length, 2);
  });

  test("a changed page is shown element by element", async () => {
    writeFileSync(path.join(project, "page/Login.page.vqmx"), page("#user-incoming").replace("#pass", "#password"));
    const row = page_.locator("[data-testid=git-file-row][data-group=unstaged]", { hasText: "Login.page" });
    await row.waitFor({ timeout: 30000 });
    await row.click();
    await page_.waitForSelector("[data-testid=git-diff-view] [data-testid=git-structural-diff]");
    const changed = page_.locator("[data-testid=git-structural-diff] [data-testid=merge-cell-rhs][data-conflict]");
    await waitFor(async () => (await changed.count()) === 1, { what: "one changed element" });
    assert.match(await changed.innerText(), /#password/);
    await page_.shot("page-diff");
    assert.deepEqual(page_.errors, []);
  });
});
