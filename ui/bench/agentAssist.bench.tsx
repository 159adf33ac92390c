// @vitest-environment jsdom
// Budgets: each poll of a 2,000-step session drawn < 50 ms, the heap flat over 600 polls (ten
// minutes at one a second); Apply All of 50 suggestions on a 5,000-step test < 100 ms.
import { act } from "react";
import { createRoot } from "react-dom/client";
import { bench, describe } from "vitest";
import { type FunctionSuggestion, applyAll, initialReuseState } from "../src/core/ai/functionReuse";
import type { KestrionStepResultRow } from "../src/core/commands";
import type { Step } from "../src/core/steps";
import { ExecutionLogs, type Poll } from "../src/ai/agent/AiAgentRunView";
import { KitThemeProvider, registerKitIcons } from "../src/kit";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// As the app does at start: an icon missing from the registry is queued for a warning on every draw.
registerKitIcons();

// Every poll answers fresh objects, as the command reply does; one more step each time.
const rowsAt = (poll: number): KestrionStepResultRow[] =>
  Array.from({ length: 1990 + (poll % 10) }, (_, i) => ({
    created_at: `2026-01-01T10:${String(i % 60).padStart(2, "0")}`,
    browser_session_id: "b1",
    step_number: i + 1,
    step_type: "act",
    status: null,
    progress: null,
    summary: `Clicked the button number ${i}`,
    failure_message: i % 50 === 0 ? `Button ${i} not found` : null,
    next_step: null,
    thinking: `Looking for button ${i} on the page`,
  }));

const steps: Step[] = Array.from({ length: 5000 }, (_, i) => ({
  key: "click",
  name: "click",
  index: i + 1,
  parts: [
    { type: "action", content: "Click on" },
    { type: "element", content: `Shop > Cart > button${i}` },
  ],
}));
const suggestions: FunctionSuggestion[] = Array.from({ length: 50 }, (_, i) => ({
  key: String(i),
  function_name: `Shop > Cart > add${i}`,
  matching_indices: [i * 100 + 10, i * 100 + 11, i * 100 + 12, i * 100 + 13],
  extracted_arguments: { item: `item ${i}`, count: i },
  similarity_score: 90,
}));

const host = document.createElement("div");
document.body.appendChild(host);
const root = createRoot(host);
const draw = (poll: Poll) =>
  act(() =>
    root.render(
      <KitThemeProvider mode="dark">
        <ExecutionLogs poll={poll} sessionId="s" />
      </KitThemeProvider>,
    ),
  );
const heapMb = () => {
  (globalThis as { gc?: () => void }).gc?.();
  return process.memoryUsage().heapUsed / 1e6;
};

describe("agent run view and function reuse", () => {
  bench(
    "poll of a 2,000-step session drawn",
    () => {
      draw({ loaded: true, rows: rowsAt(0), status: "running" });
      const times: number[] = [];
      for (let p = 1; p <= 20; p++) {
        const t0 = performance.now();
        draw({ loaded: true, rows: rowsAt(p), status: "running" });
        times.push(performance.now() - t0);
      }
      times.sort((a, b) => a - b);
      console.log(
        `run view poll (2,000 rows): median ${times[10].toFixed(1)} ms, worst ${times.at(-1)?.toFixed(1)} ms (budget 50 ms)`,
      );
    },
    { iterations: 1 },
  );
  bench(
    "heap over 600 polls",
    () => {
      for (let p = 0; p < 50; p++) draw({ loaded: true, rows: rowsAt(p), status: "running" });
      const before = heapMb();
      for (let p = 0; p < 600; p++) draw({ loaded: true, rows: rowsAt(p), status: "running" });
      const after = heapMb();
      console.log(`run view heap over 600 polls: ${before.toFixed(1)} MB -> ${after.toFixed(1)} MB (budget: flat)`);
    },
    { iterations: 1 },
  );
  bench(
    "Apply All of 50 suggestions on 5,000 steps",
    () => {
      const t0 = performance.now();
      const done = applyAll(initialReuseState(suggestions, steps));
      const ms = performance.now() - t0;
      if (done.steps.length !== 5000 - 50 * 3) throw new Error(`unexpected ${done.steps.length} steps`);
      console.log(`Apply All (50 on 5,000 steps): ${ms.toFixed(1)} ms (budget 100 ms)`);
    },
    { iterations: 5 },
  );
});
