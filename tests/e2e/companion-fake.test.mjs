// The fake companion program on its own: its default answers and the scenario steps that later
// tests script (output, stdin answers, files, children, exit codes) and its log.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, describe, test } from "node:test";
import { repoRoot } from "./lib/procs.mjs";

const dir = mkdtempSync(path.join(os.tmpdir(), "kestrion-fake-"));
const scenario = path.join(dir, "scenario.json");
const log = path.join(dir, "log.jsonl");
for (const name of ["qzp", "qzp-recorder", "kestrion-agent", "qzp-vector-db"]) copyFileSync(path.join(repoRoot, "tests/fakes/companion.py"), path.join(dir, name));

function runFake(name, args, { input = [], rules } = {}) {
  writeFileSync(scenario, JSON.stringify(rules ? { rules } : {}));
  return new Promise((resolve) => {
    const child = spawn("/usr/bin/python3", [path.join(dir, name), ...args], { cwd: dir, env: { ...process.env, KESTRION_FAKE_SCENARIO: scenario, KESTRION_FAKE_LOG: log } });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    for (const line of input) child.stdin.write(line + "\n");
    child.stdin.end();
    child.on("close", (code) => resolve({ code, stdout, stderr }));
  });
}
const entries = () => readFileSync(log, "utf8").trim().split("\n").map((l) => JSON.parse(l));

describe("fake companion program", () => {
  after(() => rmSync(dir, { recursive: true, force: true }));

  test("default answers by name", async () => {
    assert.deepEqual(await runFake("qzp", ["version"]), { code: 0, stdout: "1.0.0\n", stderr: "" });
    assert.equal((await runFake("kestrion-agent", ["--version"])).stdout, "Kestrion Agent 1.0.0\n");
    assert.match((await runFake("qzp-recorder", ['"chromiumDir=/x"', "setup"])).stdout, /qzp-recorder is ready/);
    assert.deepEqual(await runFake("qzp", ["run", "--test", "a"]), { code: 0, stdout: "", stderr: "" });
  });

  test("scripted output, stdin answers, files, children and the exit code", async () => {
    const rules = [
      { program: "qzp-recorder", args: ["start", "url=.*"], script: [{ stdin: [{ match: "^page_title", script: [{ out: "[[QZP Event]] title {arg:1}" }] }, { match: "^stop_recording", script: [{ exit: 0 }] }] }] },
      {
        program: "qzp",
        prefix: ["run"],
        script: [
          { out: "a", repeat: 3 },
          { out: "no end", newline: false },
          { err: "warn" },
          { write: "out/bp.json", text: '{"filePath":"{cwd}"}' },
          { spawn: ["/bin/sleep", "0.1"] },
          { wait_gone: "out/bp.json", timeout: 0.3 },
          { exit: 7 },
        ],
      },
    ];
    const rec = await runFake("qzp-recorder", ["start", "url=https://a.example"], { input: ["page_title::_::", "noise", "stop_recording::_::", "never read"], rules });
    assert.deepEqual(rec, { code: 0, stdout: "[[QZP Event]] title url=https://a.example\n", stderr: "" });
    const run = await runFake("qzp", ["run", "--test", "x"], { rules });
    assert.equal(run.code, 124, "waiting for the file to vanish timed out");
    assert.equal(run.stdout, "a\na\na\nno end");
    assert.equal(run.stderr, "warn\n");
    assert.equal(JSON.parse(readFileSync(path.join(dir, "out/bp.json"), "utf8")).filePath, dir);
    const exits = entries().filter((e) => e.event === "exit");
    const recExit = exits.find((e) => e.name === "qzp-recorder" && e.argv[0] === "start");
    assert.deepEqual(recExit.stdin, ["page_title::_::", "noise", "stop_recording::_::"]);
    const runExit = exits.at(-1);
    assert.deepEqual([runExit.name, runExit.argv, runExit.cwd, runExit.code, runExit.children.length], ["qzp", ["run", "--test", "x"], dir, 124, 1]);
    assert.ok(existsSync(log));
  });
});
