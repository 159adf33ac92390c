// Budgets: a 1 MB JSON body parsed, pretty-printed and its lines in view coloured < 1 s after
// the runner's end (the whole way in Chromium: bench/ui_dry_run/browser.mjs; in the real window:
// bench/app_window, APP_BENCH_ONLY=dry_run);
// 10,000 agent event lines handled < 200 ms.
import { afterAll, bench, describe } from "vitest";
import { type AgentSpawnHandlers, startAgentSession } from "../src/core/runner/agentSession";
import { jsonLineTokens, parseApiResponse } from "../src/core/runner/dryRun";

// A server's pretty-printed body of 1 MB: its line feeds travel as the token.
const row = (i: number) => ({ id: i, name: `Customer ${i}`, email: `c${i}@shop.test`, tags: ["a", "b"], note: "a\nb" });
const sizeOf = (n: number) =>
  JSON.stringify({ rows: Array.from({ length: n }, (_, i) => row(i + 10000)) }, null, 2).length;
const rows = Array.from({ length: Math.floor(1_000_000 / (sizeOf(2) - sizeOf(1))) }, (_, i) => row(i));
const pretty = JSON.stringify({ rows }, null, 2);
const body = pretty.split("\n").join("[QZP_NEW_LINE]");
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
// The session as started, its output read through the handlers the agent's lines arrive at.
async function session(): Promise<AgentSpawnHandlers> {
  let handlers: AgentSpawnHandlers | undefined;
  const started = await startAgentSession(
    {
      readAccessToken: async () => "token-of-the-user",
      spawnAgent: async (_args, h) => {
        handlers = h;
        return { success: true, data: { write: async () => undefined, kill: async () => undefined } };
      },
      postAiLog: async () => undefined,
    },
    {
      url: "u",
      workers: 1,
      testSessionId: "s",
      projectId: "p",
      callbacks: { onTestComplete: () => undefined, onTestError: () => undefined, onLog: () => undefined },
    },
  );
  if (!started.success || !handlers) throw new Error("the session did not start");
  return handlers;
}

const times = { body: [] as number[], agent: [] as number[] };
const stats = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(1)} ms, worst ${s.at(-1)!.toFixed(1)} ms over ${s.length}`;
};
afterAll(() => {
  console.log(`dry-run body parsed, pretty-printed, lines in view coloured: ${stats(times.body)} (budget 1000 ms)`);
  console.log(`10,000 agent lines through the session: ${stats(times.agent)} (budget 200 ms)`);
});

describe(`dry-run response (body ${(pretty.length / 1e6).toFixed(2)} MB, ${(stdout.length / 1e6).toFixed(2)} MB of output) and agent lines (${events.length})`, () => {
  bench(
    "1 MB JSON body parsed, pretty-printed and coloured",
    () => {
      const t0 = performance.now();
      const r = parseApiResponse(stdout);
      // What the view does: split into lines and colour the ones in view (a screenful plus overscan).
      const lines = r.body.split("\n");
      for (const line of lines.slice(0, 80)) jsonLineTokens(line);
      times.body.push(performance.now() - t0);
    },
    { iterations: 3 },
  );
  bench(
    "10,000 agent event lines",
    async () => {
      const s = await session();
      const t0 = performance.now();
      for (const line of events) s.onStdout(line);
      times.agent.push(performance.now() - t0);
    },
    { iterations: 5 },
  );
});
