// The real window's explorer lists file names as they are on disk: letters outside ASCII, a line
// separator, quotes and backslashes, and a name that is an object's prototype key in script.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { app, desktop } from "./lib/desktop.mjs";
import { waitFor } from "./lib/procs.mjs";

const tests = ["Grüße", "日本 🎉", "a\u2028b", 'say "hi" \\ back', "plain"];
const pages = ["__proto__", "Login"];

describe("file names in the real window's explorer", { skip: !existsSync(app) && "build/kestrion is not built" }, () => {
  const desk = desktop();
  const { js } = desk;
  const rows = (tree) =>
    js(`return [...document.querySelectorAll(arguments[0] + " [data-testid=explorer-row]")].map((r) => r.getAttribute("data-path").split("/").pop());`, [tree]);

  before(async () => {
    const files = {};
    for (const name of tests) files[`test/${name}.web.tc.vqmx`] = ">>summary: t\n";
    for (const name of pages) files[`page/${name}.page.vqmx`] = "";
    await desk.start({ files });
  });

  after(() => desk.stop());

  test("every name shows whole, in each tree", async () => {
    await desk.signIn();
    const tree = "[data-testid=explorer-tree-test_case]";
    const want = tests.map((n) => `${n}.web.tc.vqmx`);
    await waitFor(async () => (await rows(tree)).length > want.length, { what: "the test cases listed" });
    assert.deepEqual((await rows(tree)).slice(1).sort(), [...want].sort());
    const labels = await js(`return [...document.querySelectorAll(arguments[0] + " [data-testid=explorer-row]")].slice(1).map((r) => r.innerText.trim());`, [tree]);
    assert.deepEqual(labels.sort(), tests.map((n) => `${n}.web.tc`).sort());

    await waitFor(() => js("const n = document.querySelector('[data-testid=nav-item-test_page]'); n?.click(); return !!n;"), { what: "the pages item" });
    const pageRows = "[data-testid=explorer-panel]";
    await waitFor(async () => (await rows(pageRows)).some((n) => n.endsWith(".page.vqmx")), { what: "the pages listed" });
    const shown = (await rows(pageRows)).filter((n) => n.endsWith(".page.vqmx"));
    assert.deepEqual(shown.sort(), pages.map((n) => `${n}.page.vqmx`).sort());
  });
});
