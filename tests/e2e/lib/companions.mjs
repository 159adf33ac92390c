// The companion-program kit for end-to-end tests: the package store with the four archives of
// the fake program, the version reply of the fake web service, and the fake's log and scenario.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { repoRoot, startGroup, stopGroup } from "./procs.mjs";

function processLives(pid) {
  try {
    return !/^\S+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

const KIT = path.join(repoRoot, "tests/fakes/companion_kit.py");

export const DEFAULT_VERSIONS = { recorder: "2.0.1", cli: "1.0.5", "qzp-vector-db": "0.9.0", "kestrion-agent": "2.3.4" };

/** Where the fake's four names are installed, and the files the product keeps beside them. */
export const INSTALLED_FILES = ["qzp", "qzp-recorder", "qzp-vector-db", "kestrion-agent"];

export async function startPackageStore() {
  const child = startGroup(["/usr/bin/python3", path.join(repoRoot, "tests/fakes/package_store.py")], { stdio: ["ignore", "pipe", "inherit"] });
  const line = await new Promise((resolve) => readline.createInterface({ input: child.stdout }).once("line", resolve));
  const base = `http://127.0.0.1:${line.replace("PORT ", "").trim()}`;
  return { child, base, stop: () => stopGroup(child) };
}

/**
 * Starts the store and returns the kit: `env` goes to kestrion-host (the command service passes
 * it to the fake), `prepare` builds and serves archives and scripts the version reply.
 */
export async function startCompanionKit(root, serviceBase) {
  const store = await startPackageStore();
  const dir = path.join(root, "companion-kit");
  mkdirSync(dir, { recursive: true });
  const scenarioPath = path.join(dir, "scenario.json");
  const logPath = path.join(dir, "fake-log.jsonl");
  const kit = {
    store,
    scenarioPath,
    logPath,
    env: { KESTRION_FAKE_SCENARIO: scenarioPath, KESTRION_FAKE_LOG: logPath },
    /** Builds the archives of these versions, serves them and names them in the version reply. */
    prepare(versions = DEFAULT_VERSIONS, { mode = "normal", duration, pad = 0 } = {}) {
      const args = [KIT, "prepare", "--dir", path.join(dir, "store"), "--store", store.base, "--service", serviceBase, "--versions", JSON.stringify(versions), "--mode", mode, "--pad", String(pad)];
      if (duration !== undefined) args.push("--duration", String(duration));
      return JSON.parse(execFileSync("/usr/bin/python3", args, { encoding: "utf8" }));
    },
    /** Scripts store routes directly, e.g. {"GET /linux/cli/1.0.6/Kestrion.zip": {status: 404}}. */
    async scriptStore(routes) {
      await fetch(`${store.base}/__script`, { method: "POST", body: JSON.stringify(routes) });
    },
    async storeLog() {
      return (await fetch(`${store.base}/__log`)).json();
    },
    async storeGets() {
      return (await kit.storeLog()).filter((e) => e.method === "GET").map((e) => e.path);
    },
    scenario(value) {
      writeFileSync(scenarioPath + ".tmp", JSON.stringify(value));
      renameSync(scenarioPath + ".tmp", scenarioPath);
    },
    fakeLog() {
      if (!existsSync(logPath)) return [];
      return readFileSync(logPath, "utf8")
        .split("\n")
        .filter((l) => l.trim())
        .map((l) => JSON.parse(l));
    },
    /**
     * The runs of a fake that still live. A run killed with SIGKILL writes no "exit" record, so a
     * run without one counts as ended once its process is gone or a zombie.
     */
    running(name, keep = () => true) {
      const log = kit.fakeLog().filter((e) => e.name === name && keep(e));
      const exited = new Set(log.filter((e) => e.event === "exit").map((e) => e.pid));
      return log.filter((e) => e.event === "start" && !exited.has(e.pid) && processLives(e.pid));
    },
    /** The finished runs of the fake as [name, argv, cwd, code]. */
    fakeRuns() {
      return kit
        .fakeLog()
        .filter((e) => e.event === "exit")
        .map((e) => [e.name, e.argv, e.cwd, e.code]);
    },
    stop: () => store.stop(),
  };
  kit.scenario({});
  return kit;
}
