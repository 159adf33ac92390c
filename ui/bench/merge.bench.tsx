// @vitest-environment jsdom
// Budgets: page diff < 0.2 s, chunks of 10,000 lines < 0.3 s, the conflict editor's first render
// < 0.5 s and each resolution < 50 ms (figures printed; jsdom is slower than the app's WebKit).
import { act } from "react";
import { createRoot } from "react-dom/client";
import { bench, describe } from "vitest";
import { FileType } from "../src/core/fileTypes";
import { type MergeNode, buildMergeTree, diffChunks, resolveConflict } from "../src/core/gitMerge";
import { mergeKindOf } from "../src/core/mergeKinds";
import { KindMergeView } from "../src/git/merge/KindViews";
import { MergeActionsContext } from "../src/git/merge/MergeRows";
import { KitThemeProvider } from "../src/kit";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// jsdom lays nothing out: give the virtual lists a viewport.
Object.defineProperty(HTMLElement.prototype, "clientHeight", { configurable: true, get: () => 800 });
Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: () => 1200 });
// Rows measure as one line each.
Object.defineProperty(HTMLElement.prototype, "offsetHeight", { configurable: true, get: () => 28 });

const pageText = (changedEvery: number) =>
  ">>summary: big\n\n" +
  Array.from(
    { length: 2000 },
    (_, i) => `==el${i};CSS;#el-${i % changedEvery === 0 ? "new" : "old"}-${i};Input;[];[];[];;==`,
  ).join("\n") +
  "\n";
const lines = (tag: string) =>
  Array.from({ length: 10000 }, (_, i) => (i % 97 === 0 ? `${tag} line ${i}` : `line ${i}`)).join("\n");
const testText = (tag: string) =>
  ">>summary: many\n\n\n" +
  Array.from({ length: 5000 }, (_, i) =>
    i % 50 === 0 ? `--Input value-- [[${tag}${i}]] --in-- {{Login > user}} ` : `--Reload page-- `,
  ).join("\n") +
  "\n";

const time = async <T,>(work: () => Promise<T> | T) => {
  const t = performance.now();
  const value = await work();
  return { value, ms: performance.now() - t };
};

describe("merge views", () => {
  bench(
    "structural diff of two 2,000-element pages",
    async () => {
      const kind = mergeKindOf(FileType.PAGE)!;
      const ctx = { path: "/p/page/big.page.vqmx", type: FileType.PAGE };
      const [a, b] = await Promise.all([kind.read(pageText(1e9), ctx), kind.read(pageText(10), ctx)]);
      const { ms } = await time(() => buildMergeTree(a, b, kind.rules));
      console.log(`page diff: ${ms.toFixed(1)} ms (budget 200 ms)`);
    },
    { iterations: 3, warmupIterations: 1, time: 0 },
  );

  bench(
    "chunks of two 10,000-line files",
    async () => {
      const [a, b] = [lines("ours"), lines("theirs")];
      const { value, ms } = await time(() => diffChunks(a, b));
      console.log(`line diff: ${ms.toFixed(1)} ms for ${value.length} chunks (budget 300 ms)`);
    },
    { iterations: 3, warmupIterations: 1, time: 0 },
  );

  bench("conflict editor of a 5,000-step test case with 100 conflicting steps", editorFigures, {
    iterations: 2,
    warmupIterations: 1,
    time: 0,
  });
});

async function editorFigures() {
  const kind = mergeKindOf(FileType.WEB_TEST_CASE)!;
  const ctx = { path: "/p/test/big.web.tc.vqmx", type: FileType.WEB_TEST_CASE };
  const [a, b] = await Promise.all([kind.read(testText("ours"), ctx), kind.read(testText("theirs"), ctx)]);
  let tree: MergeNode = buildMergeTree(a, b, kind.rules);
  const host = document.createElement("div");
  document.body.appendChild(host);
  const root = createRoot(host);
  const draw = () =>
    root.render(
      <KitThemeProvider mode="dark">
        <MergeActionsContext.Provider value={{ resolve: () => undefined }}>
          <KindMergeView view="testCase" tree={tree} fileName="big.web.tc.vqmx" />
        </MergeActionsContext.Provider>
      </KitThemeProvider>,
    );
  const first = await time(() => act(() => draw()));
  let worst = 0;
  for (let i = 0; i < 10; i++) {
    const step = await time(() => {
      tree = resolveConflict(tree, "incoming", "rhs", ["steps", i * 50], true);
      act(() => draw());
    });
    worst = Math.max(worst, step.ms);
  }
  console.log(
    `conflict editor: first render ${first.ms.toFixed(0)} ms (budget 500 ms), worst resolution ${worst.toFixed(1)} ms (budget 50 ms)`,
  );
  act(() => root.unmount());
  host.remove();
}
