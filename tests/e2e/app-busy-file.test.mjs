// The real window on a test file the system holds busy (a mount point: replacing it fails with
// EBUSY, as a file in use does on Linux): the edit is refused with the "being used by other
// process" message, and the file's bytes stay as they were, with nothing left beside it.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { app, desktop } from "./lib/desktop.mjs";
import { waitFor } from "./lib/procs.mjs";

const TEST = "test/Login.web.tc.vqmx";
const START = ">>testDataType: \n>>summary: old\n>>tags: \n>>feature: \n>>ticketUrl: \n>>testCaseId: \n>>importSource: \n>>priority: \n>>aiRequestId: \n\n\n--Reload page-- \n\n";
// A private mount table needs the right to make one.
const canMount = spawnSync("unshare", ["-m", "sh", "-c", "mount --bind /tmp /tmp"], { stdio: "ignore" }).status === 0;

describe("a busy file in the real window", { skip: (!existsSync(app) && "build/kestrion is not built") || (!canMount && "no private mount table here") }, () => {
  const desk = desktop();
  const { js, shoot } = desk;
  const file = () => readFileSync(path.join(desk.project, TEST), "utf8");

  before(async () => {
    await desk.start({ files: { [TEST]: START }, launch: false });
    // The app in a mount table of its own where the test file is bound over itself.
    const wrapper = path.join(desk.iso.root, "busy-app.sh");
    writeFileSync(wrapper, `#!/bin/sh\nexec unshare -m --propagation private sh -c 'mount --bind "$0" "$0" && exec "$@"' ${JSON.stringify(path.join(desk.project, TEST))} ${JSON.stringify(app)} "$@"\n`);
    chmodSync(wrapper, 0o755);
    await desk.launch({ binary: wrapper });
    await desk.signIn();
  });

  after(() => desk.stop());

  test("an edit of the busy file says it is in use and leaves the file as it was", async () => {
    const SUMMARY = "[data-testid=test-case-editor] [data-testid=summary-input] input";
    await js("const n = document.querySelector('[data-testid=nav-item-test_case]'); if (n && !document.querySelector('[data-testid=explorer-tree-test_case]')) n.click(); return null;");
    await waitFor(() => js("const r = [...document.querySelectorAll('[data-testid=explorer-row]')].find((x) => x.innerText.trim() === 'Login.web.tc'); r?.click(); return !!r;"), { what: "the test in the explorer" });
    await waitFor(() => js(`return !!document.querySelector(${JSON.stringify(SUMMARY)})`), { what: "the test's editor", timeoutMs: 40000 });
    const input = Object.values(await desk.driver.findCss(SUMMARY))[0];
    const keys = (text) => desk.driver.cmd("POST", `/element/${input}/value`, { text });
    await keys("\uE009a\uE000");
    await keys("lost?");
    await keys("\uE004");
    try {
      await waitFor(() => js("return document.querySelector('[data-testid=file-write-error]')?.innerText.includes('is being used by other process') ?? false"), {
        what: "the in-use message",
        timeoutMs: 40000,
      });
    } finally {
      shoot("busy-file.png");
    }
    const shown = await js("return document.querySelector('[data-testid=file-write-error]').innerText");
    assert.match(shown, /Error writing to file! File .*Login\.web\.tc\.vqmx is being used by other process/);
    assert.equal(file(), START);
    assert.deepEqual(readdirSync(path.join(desk.project, "test")), ["Login.web.tc.vqmx"]);
  });
});
