// The interface's end-to-end harness: the e2e build (WebSocket transport) in Debian's Chromium,
// relayed to kestrion-host.
import assert from "node:assert/strict";
import { existsSync, mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { artifactsDir, buildDir, isolatedEnv, repoRoot } from "./lib/procs.mjs";
import { launchChromium, startUiServer } from "./lib/relay.mjs";

const hostBinary = path.join(buildDir, "kestrion-host");
const distDir = path.join(repoRoot, "ui", "dist-e2e");
describe("interface against kestrion-host", () => {
  let server;
  let browser;
  let page;
  let iso;
  const log = [];

  before(async () => {
    assert.ok(existsSync(hostBinary), `${hostBinary} is not built`);
    assert.ok(existsSync(path.join(distDir, "index.html")), "ui/dist-e2e is not built");
    iso = isolatedEnv();
    server = await startUiServer({ distDir, hostArgv: [hostBinary], env: iso.env, log });
    browser = await launchChromium();
    page = await browser.newPage({ viewport: { width: 800, height: 600 } });
    page.on("pageerror", (err) => log.push(`page error: ${err.message}\n`));
    await page.goto(server.url);
    // The loading screen, or the sign-in screen once the session check found no token.
    await page.waitForSelector("[data-testid=loading-screen] img, [data-testid=sign-in] img");
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    iso?.cleanup();
    if (process.exitCode) console.error(log.join(""));
  });

  test("the first screen renders", async () => {
    assert.equal(await page.title(), "Kestrion");
    // The screens change while the start sequence runs: read until one has settled.
    // With no web service the companion check settles on the dependency screen's error.
    await page.waitForFunction(() => /Loading\.\.\.|Kestrion|No internet!|dependencies/.test(document.querySelector("[data-testid=loading-screen], [data-testid=sign-in]")?.innerText ?? ""));
    mkdirSync(artifactsDir, { recursive: true });
    await page.screenshot({ path: path.join(artifactsDir, "ui-loading-screen.png") });
  });

  test("a command round trip through invokeCommand", async () => {
    const results = await page.evaluate(async () => {
      const call = (cmd, args) =>
        window.__kestrionTest.invokeCommand(cmd, args).then(
          (value) => ({ ok: true, value }),
          (error) => ({ ok: false, error }),
        );
      return [await call("reset_ping_values", {}), await call("no_such_command", {}), await call("encrypt_secret", {})];
    });
    assert.deepEqual(results[0], { ok: true, value: null });
    assert.deepEqual(results[1], { ok: false, error: "command no_such_command not found" });
    assert.equal(results[2].ok, false, "a missing argument is refused");
    assert.equal(server.hosts.size, 1);
  });
});
