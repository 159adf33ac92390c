// Process helpers for the end-to-end tests: every process starts in its own group and ends
// with its group, every test gets its own HOME/XDG folders.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const buildDir = path.resolve(repoRoot, process.env.KESTRION_BUILD_DIR ?? "build");
export const artifactsDir = path.join(repoRoot, "test-artifacts");

const groups = new Set();

/** Starts a program in a new process group; output goes to `log` when given. */
export function startGroup(argv, { env, log, stdio } = {}) {
  const child = spawn(argv[0], argv.slice(1), {
    env,
    detached: true,
    stdio: stdio ?? ["ignore", log ? "pipe" : "ignore", log ? "pipe" : "ignore"],
  });
  if (log) {
    child.stdout?.on("data", (d) => log.push(String(d)));
    child.stderr?.on("data", (d) => log.push(String(d)));
  }
  groups.add(child);
  child.on("exit", () => groups.delete(child));
  return child;
}

/** Ends a group started here (TERM, then KILL if it lingers). */
export async function stopGroup(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    return;
  }
  const timer = setTimeout(() => {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      /* already gone */
    }
  }, 3000);
  await exited;
  clearTimeout(timer);
}

process.on("exit", () => {
  for (const child of groups) {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      /* already gone */
    }
  }
});

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** A private X display; resolves with its name once the server accepts clients. */
export async function startXvfb() {
  const child = startGroup(["Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const display = await new Promise((resolve, reject) => {
    let text = "";
    child.stdio[3].on("data", (d) => {
      text += String(d);
      if (text.includes("\n")) resolve(`:${text.trim()}`);
    });
    child.once("exit", (code) => reject(new Error(`Xvfb ended early (${code})`)));
  });
  return { child, display };
}

/** Temp HOME and XDG folders plus a settings file that points every service at a closed port. */
export function isolatedEnv(extra = {}) {
  const root = mkdtempSync(path.join(os.tmpdir(), "kestrion-e2e-"));
  const dirs = {};
  for (const name of ["home", "data", "cache", "config", "runtime"]) {
    dirs[name] = path.join(root, name);
    mkdirSync(dirs[name], { recursive: true, mode: 0o700 });
  }
  const settings = path.join(root, "settings.json");
  const closed = "http://127.0.0.1:9";
  writeFileSync(
    settings,
    JSON.stringify({ webServiceBaseUrl: closed, aiServiceUrl: "ws://127.0.0.1:9", packageStoreUrl: closed, urlOpener: "true" }, null, 4),
  );
  const env = {
    PATH: process.env.PATH,
    LANG: "C.UTF-8",
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CACHE_HOME: dirs.cache,
    XDG_CONFIG_HOME: dirs.config,
    XDG_RUNTIME_DIR: dirs.runtime,
    KESTRION_SETTINGS: settings,
    DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent",
    ...extra,
  };
  return { env, root, cleanup: () => rmSync(root, { recursive: true, force: true }) };
}

export async function waitFor(check, { timeoutMs = 30000, intervalMs = 100, what = "condition" } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      const value = await check();
      if (value) return value;
    } catch (err) {
      last = err;
    }
    await new Promise((r) => setTimeout(r, intervalMs));
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
}

/** `root` and every process below it, read from /proc. */
export function processTree(root) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      /* gone */
    }
  }
  const out = [root];
  for (let i = 0; i < out.length; i++) for (const [pid, ppid] of parents) if (ppid === out[i]) out.push(pid);
  return out;
}

/** PSS of `root` and the processes below it, in MB: whole, anonymous, and anonymous by program name. */
export function treePss(root) {
  let all = 0;
  let anon = 0;
  const byName = {};
  for (const pid of processTree(root)) {
    try {
      const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB$`, "m").exec(text)?.[1] ?? 0);
      all += field("Pss");
      anon += field("Pss_Anon");
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      byName[name] = (byName[name] ?? 0) + field("Pss_Anon") / 1024;
    } catch {
      /* gone or not ours */
    }
  }
  return { all: all / 1024, anon: anon / 1024, byName };
}
