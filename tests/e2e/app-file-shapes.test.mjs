// The real window on a project in the middle of a merge: the test case git left with conflict
// markers opens as an error with its reason, not as an editor whose first edit would drop them;
// its bytes stay as they are, and the conflict editor is offered and opens.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { app, desktop } from "./lib/desktop.mjs";
import { waitFor } from "./lib/procs.mjs";

const testCase = (url) => [">>testDataType: NONE", ">>summary: Checkout", "", "", `--Open URL-- [[${url}]] `, "--Reload page-- ", ""].join("\n");

describe("a file left by a merge in the real window", { skip: !existsSync(app) && "build/kestrion is not built" }, () => {
  const desk = desktop();
  const { js, painted, click, shoot: shootDisplay } = desk;

  before(async () => {
    await desk.start({
      // Two branches change the same step; merging the second into the first stops on the test.
      setup: (project, iso) => {
        mkdirSync(path.join(project, "test"), { recursive: true });
        const gitEnv = { ...iso.env, GIT_AUTHOR_NAME: "t", GIT_AUTHOR_EMAIL: "t@x", GIT_COMMITTER_NAME: "t", GIT_COMMITTER_EMAIL: "t@x" };
        const git = (...args) => execFileSync("git", args, { cwd: project, env: gitEnv, stdio: ["ignore", "pipe", "pipe"] });
        const file = path.join(project, "test", "Login.web.tc.vqmx");
        writeFileSync(file, testCase("https://shop.test"));
        git("init", "-q", "-b", "main");
        git("add", "-A");
        git("commit", "-q", "-m", "start");
        git("checkout", "-q", "-b", "other");
        writeFileSync(file, testCase("https://other.test"));
        git("commit", "-q", "-am", "other");
        git("checkout", "-q", "main");
        writeFileSync(file, testCase("https://main.test"));
        git("commit", "-q", "-am", "main");
        assert.notEqual(spawnSync("git", ["merge", "-q", "other"], { cwd: project, env: gitEnv }).status, 0, "the merge stops on a conflict");
        assert.match(readFileSync(file, "utf8"), /^<<<<<<< HEAD$/m);
      },
    });
  });

  after(() => desk.stop());

  test("the conflicted test opens as an error, stays as it is, and offers the conflict editor", async () => {
    const file = path.join(desk.project, "test", "Login.web.tc.vqmx");
    const bytes = readFileSync(file);
    await desk.signInUntilWorkspace();
    await waitFor(() => click("[data-testid=explorer-row]", "Login.web.tc"), { what: "the test in the explorer", timeoutMs: 40000 });
    await waitFor(() => js("return !!document.querySelector('[data-testid=editor-read-error]')"), { what: "the read error", timeoutMs: 40000 });
    const shown = await js("return document.querySelector('[data-testid=editor-read-error]').innerText");
    assert.match(shown, /git conflict markers/);
    assert.equal(await js("return !!document.querySelector('[data-testid=step-list]')"), false, "no editor to edit it in");
    await waitFor(() => js("return [...document.querySelectorAll('[data-testid=editor-read-error] button')].some((b) => b.innerText.includes('Open conflict editor'))"), {
      what: "the conflict editor offered",
      timeoutMs: 40000,
    });
    await painted();
    shootDisplay("app-file-shapes-conflict.png");
    assert.deepEqual(readFileSync(file), bytes, "the file is as git left it");

    await click("[data-testid=editor-read-error] button", "Open conflict editor");
    await waitFor(() => js("return !!document.querySelector('[data-testid=conflict-editor]')"), { what: "the conflict editor", timeoutMs: 40000 });
    await painted();
    shootDisplay("app-file-shapes-conflict-editor.png");
    assert.deepEqual(readFileSync(file), bytes, "opening the conflict editor writes nothing");
  });
});
