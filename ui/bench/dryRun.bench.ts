// Budgets: a 1 MB JSON body parsed, pretty-printed and its lines in view coloured < 1 s after
// the runner's end (the browser figure is printed by the end-to-end suite);
// 10,000 agent event lines handled < 200 ms.
import { bench, describe } from "vitest";
import { type AgentSession, handleAgentStdout } from "../src/core/runner/agentSession";
import { jsonLineTokens, parseApiResponse } from "../src/core/runner/dryRun";

const rows = [];
for (let i = 0, size = 0; size < 1_000_000; i++, size += JSON.stringify(rows.at(-1)).length + 1)
  rows.push({ id: i, name: `Customer ${i}`, email: `c${i}@shop.test`, tags: ["a", "b"], note: "line one\nline two" });
const body = JSON.stringify({ rows }).split("\n").join("[QZP_NEW_LINE]");
const stdout = [
  "[[10:00:00]] [API_URL] https://api.test/customers",
  "[[10:00:00]] [API_STATUS] 200",
  '[[10:00:00]] [API_HEADERS] {"content-type":"application/json"}',
  `[[10:00:00]] [API_BODY] ${body}`,
].join("\n");

const events: string[] = [];
for (let i = 0; i < 2500; i++) {
  events.push(`[[kestrion-agent-event]] {"event":"scenario_started","scenario_id":"t${i}","step_count":3}`);
  events.push(`\u2705 Scenario t${i} is running`);
  events.push(`[[kestrion-agent-event]] {"event":"scenario_ended","scenario_id":"t${i}","label":"t${i}"}`);
  events.push(`[[kestrion-agent-event]] {"event":"scenario_failed","label":"t${i}","error":"Element not found"}`);
}
const session = (): AgentSession => ({
  child: undefined,
  testSessionId: "s",
  url: "u",
  workers: 1,
  projectId: "p",
  callbacks: { onTestComplete: () => undefined, onTestError: () => undefined, onLog: () => undefined },
  redact: (t) => t,
  deps: {
    readAccessToken: async () => "t",
    spawnAgent: async () => ({ success: false, error: "" }),
    postAiLog: async () => undefined,
  },
});

describe(`dry-run response (${(stdout.length / 1e6).toFixed(2)} MB) and agent lines (${events.length})`, () => {
  bench(
    "1 MB JSON body parsed, pretty-printed and coloured",
    () => {
      const t0 = performance.now();
      const r = parseApiResponse(stdout);
      // What the view does: split into lines and colour the ones in view (a screenful plus overscan).
      const lines = r.body.split("\n");
      for (const line of lines.slice(0, 80)) jsonLineTokens(line);
      console.log(`dry-run body: ${(performance.now() - t0).toFixed(0)} ms (budget 1000 ms)`);
    },
    { iterations: 3 },
  );
  bench(
    "10,000 agent event lines",
    () => {
      const s = session();
      const t0 = performance.now();
      for (const line of events) handleAgentStdout(s, line);
      console.log(`agent lines: ${(performance.now() - t0).toFixed(1)} ms (budget 200 ms)`);
    },
    { iterations: 5 },
  );
});
