// The try-app recipe under Xvfb with a WebDriver session on the app, as the newcomer's suites
// start it: `scripts/try-app --fresh --no-app` sets the fakes and project up, the suite starts
// the app itself.
import { rmSync } from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { WebDriver } from "./webdriver.mjs";
import { buildDir, repoRoot, startGroup, startXvfb, stopGroup } from "./procs.mjs";

const tryAppBinary = path.join(buildDir, "kestrion");

/** Starts the recipe in `root`, filling `s` as it goes (so a failed start can still be stopped);
 * `log` gathers the driver's output. */
export async function startTryApp(s, root, log) {
  s.tryApp = startGroup([path.join(repoRoot, "scripts", "try-app"), "--root", root, "--fresh", "--no-app"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  s.facts = await new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: s.tryApp.stdout });
    lines.on("line", (line) => line.startsWith("TRY-APP-ENV ") && resolve(JSON.parse(line.slice("TRY-APP-ENV ".length))));
    lines.on("close", () => reject(new Error("try-app ended before it was ready")));
  });
  s.xvfb = await startXvfb();
  const env = { PATH: process.env.PATH, LANG: "C.UTF-8", ...s.facts.env, DISPLAY: s.xvfb.display, KESTRION_AUTOMATION: "1" };
  s.driver = await WebDriver.start(env, log);
  await s.driver.newSession(tryAppBinary, { browserName: "kestrion" });
  return s;
}

/** Ends what `startTryApp` started (any part of it) and removes `root`. */
export async function stopTryApp(s, root, log) {
  try {
    await s?.driver?.deleteSession();
  } catch (err) {
    console.error("closing the session failed:", err.message);
  }
  await stopGroup(s?.driver?.child);
  await stopGroup(s?.xvfb?.child);
  await stopGroup(s?.tryApp);
  rmSync(root, { recursive: true, force: true });
  if (process.exitCode) console.error(log.join(""));
}
