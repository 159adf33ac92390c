// A page of the end-to-end build for the recorder's benchmarks: a device page source parsed and
// searched in the Source tree, and the review of a long recording prepared and shown over a real
// project through kestrion-host. `window.__benchRecorder` answers timings in ms.
import "../src/fabricConfig";
import { type Root, createRoot } from "react-dom/client";
import { flattenNodes, parsePageSource } from "../src/core/mobile/pageSource";
import { assignRecordedElements } from "../src/core/recording/elements";
import { type RecordedEvent, mathRandom } from "../src/core/recording/model";
import { normalizeRecordedEvents } from "../src/core/recording/normalize";
import { KitThemeProvider, registerKitIcons } from "../src/kit";
import { installNativeTransport } from "../src/platform/nativeTransport";
import { SourceTree, domXmlParser } from "../src/runs/recording/MobileDeviceView";
import { RecordedStepRows } from "../src/runs/recording/RecordedStepRows";
import { prepareReview } from "../src/runs/recording/RecordedTestView";
import { readProjectPages } from "../src/runs/recording/session";
import { appStores } from "../src/workspace/services";
import "../src/workspace/app.css";

declare global {
  interface Window {
    __benchRecorder?: Record<string, (...args: never[]) => Promise<unknown>>;
  }
}

const nextFrame = () => new Promise((r) => requestAnimationFrame(() => r(undefined)));
async function until(check: () => boolean) {
  while (!check()) await nextFrame();
}
let root: Root | undefined;
const mount = (node: React.ReactNode) => {
  root?.unmount();
  document.getElementById("root")!.innerHTML = "";
  root = createRoot(document.getElementById("root") as HTMLElement);
  root.render(<KitThemeProvider mode="dark">{node}</KitThemeProvider>);
};

async function parse(xml: string, os: string) {
  const t0 = performance.now();
  const nodes = parsePageSource(xml, os, domXmlParser, mathRandom);
  return { ms: performance.now() - t0, nodes: flattenNodes(nodes).length };
}

/** Shows the Source tree of a page source and waits until its rows are drawn, ready to be searched. */
async function showSource(xml: string, os: string) {
  const flat = flattenNodes(parsePageSource(xml, os, domXmlParser, mathRandom));
  const t0 = performance.now();
  mount(
    <div style={{ height: "100vh", display: "flex", flexDirection: "column" }}>
      <SourceTree flat={flat} selected={undefined} onSelect={() => undefined} webView={false} />
    </div>,
  );
  await until(() => document.querySelectorAll("[data-testid=device-source-node]").length > 10);
  // A task queued from a frame's callbacks runs once that frame is drawn.
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r)));
  const ms = performance.now() - t0;
  await nextFrame();
  return { ms, nodes: flat.length };
}

/** A recording of `count` events prepared for review (candidates, constants) and its rows shown. */
async function review(project: string, count: number) {
  const { pfs } = await appStores();
  const env = { pfs, project: { path: project, id: "bench", name: "bench" } } as Parameters<typeof readProjectPages>[0];
  const pages = await readProjectPages(env, "web");
  const events: RecordedEvent[] = Array.from({ length: count }, (_, i) =>
    i % 3 === 0
      ? {
          action: "input",
          value: i % 2 ? "admin@shop.test" : `value ${i}`,
          target: `#f${i % 40}`,
          locatorType: "CSS",
          name: `field ${i % 40}`,
          elementType: "input",
          page: `Page${i % 20}`,
          time: i * 2000,
        }
      : {
          action: "click",
          target: `#b${i % 50}`,
          locatorType: "CSS",
          name: `button ${i % 50}`,
          elementType: "button",
          page: `Page${i % 20}`,
          time: i * 2000,
        },
  );
  const result = assignRecordedElements({
    actions: normalizeRecordedEvents(events),
    project: pages,
    random: mathRandom,
  });
  const t0 = performance.now();
  const prepared = await prepareReview(pfs, project, "web", "default", result, [], () => false);
  mount(<RecordedStepRows steps={prepared.result.steps} deleted={new Set()} onToggle={() => undefined} />);
  await until(() => document.querySelectorAll("[data-testid=recorded-step]").length === prepared.result.steps.length);
  await nextFrame();
  return {
    ms: performance.now() - t0,
    steps: prepared.result.steps.length,
    constants: prepared.pairs.length,
    calls: prepared.calls.size,
  };
}

installNativeTransport();
registerKitIcons();
window.__benchRecorder = { parse, showSource, review } as NonNullable<Window["__benchRecorder"]>;
