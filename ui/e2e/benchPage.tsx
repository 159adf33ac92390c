// A page of the end-to-end build for the benchmarks that go through kestrion-host: the page
// editor's element table over a large page, and the project-wide operations (renames, suite
// tests, CSV import) over real project folders. `window.__bench` answers timings in ms.
import "../src/fabricConfig";
import { type Root, createRoot } from "react-dom/client";
import { readApiCollectionFile, writeApiCollection } from "../src/core/apiCollection";
import { headerMapping, importCsvTestCases, loadCsv } from "../src/core/csvImport";
import { FileType } from "../src/core/fileTypes";
import { renameFunctionReferences } from "../src/core/functionList";
import { readPageFile } from "../src/core/page";
import { renameReferences } from "../src/core/references";
import { type Suite, suiteTests } from "../src/core/suites";
import { findUsages } from "../src/core/usages";
import { KitThemeProvider, registerKitIcons } from "../src/kit";
import { installNativeTransport } from "../src/platform/nativeTransport";
import { ElementTable } from "../src/workspace/editors/page";
import { appStores } from "../src/workspace/services";
import "../src/workspace/app.css";

declare global {
  interface Window {
    __bench?: Record<string, (...args: never[]) => Promise<unknown>>;
  }
}

const nextFrame = () => new Promise((r) => requestAnimationFrame(() => r(undefined)));
async function until(check: () => boolean) {
  while (!check()) await nextFrame();
}
const rowNames = () =>
  Array.from(document.querySelectorAll<HTMLElement>("[data-testid=element-row]")).map((r) => r.dataset.name);

let root: Root | undefined;

async function openPage(project: string, path: string) {
  const { pfs } = await appStores();
  root?.unmount();
  document.getElementById("root")!.innerHTML = "";
  const t0 = performance.now();
  const read = await readPageFile({ pfs, projectDir: project }, { name: "", path, type: FileType.PAGE });
  if (!read.success) throw new Error(read.error);
  const readMs = performance.now() - t0;
  root = createRoot(document.getElementById("root") as HTMLElement);
  root.render(
    <KitThemeProvider mode="dark">
      <div style={{ height: "100vh", display: "flex", flexDirection: "column", padding: 8, boxSizing: "border-box" }}>
        <ElementTable elements={read.data.elements} filePath={path} onSave={() => undefined} />
      </div>
    </KitThemeProvider>,
  );
  await until(() => rowNames().length > 0);
  await nextFrame();
  return { ms: performance.now() - t0, readMs, elements: read.data.elements.length, mounted: rowNames().length };
}

/** Types into the table's search box and waits for the rows to change. */
async function filter(text: string) {
  const input = document.querySelector<HTMLInputElement>("input[placeholder='Enter keyword to search...']");
  if (!input) throw new Error("no search box");
  const before = rowNames().join(",");
  const t0 = performance.now();
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  setter.call(input, text);
  input.dispatchEvent(new Event("input", { bubbles: true }));
  await until(() => rowNames().join(",") !== before);
  await nextFrame();
  return { ms: performance.now() - t0, mounted: rowNames().length };
}

async function renameElement(project: string, pagePath: string, name: string, newName: string) {
  const { pfs } = await appStores();
  const t0 = performance.now();
  const usages = await findUsages(pfs.fs, pfs.env.commands, project, { kind: "element", filePath: pagePath, name });
  if (!usages.success) throw new Error(usages.error);
  const others = usages.data.files.filter((f) => f.path !== pagePath);
  const display = usages.data.displayName;
  const r = await renameReferences(pfs, project, others, {
    scope: "page",
    from: display,
    to: display.slice(0, display.length - name.length) + newName,
    prefix: false,
  });
  if (!r.success) throw new Error(`failed: ${r.paths.join(", ")}`);
  return { ms: performance.now() - t0, files: r.changes.length };
}

async function renameFunction(project: string, pagePath: string, from: string, to: string) {
  const { pfs } = await appStores();
  const t0 = performance.now();
  const r = await renameFunctionReferences(pfs, pfs.env.commands, project, {
    kind: "function",
    filePath: pagePath,
    from,
    to,
  });
  if (!r.success) throw new Error(r.error);
  return { ms: performance.now() - t0, failed: r.data.failed.length };
}

/** Reads a collection file through the host, then writes it back: each timed. */
async function readWriteApis(path: string) {
  const { pfs } = await appStores();
  const entry = { name: path.slice(path.lastIndexOf("/") + 1), path, type: FileType.APIS };
  const t0 = performance.now();
  const read = await readApiCollectionFile(pfs, entry);
  if (!read.success) throw new Error(read.error);
  const t1 = performance.now();
  const written = await writeApiCollection(pfs, read.data, entry);
  if (!written.success) throw new Error(`write failed: ${written.errorCode}`);
  const t2 = performance.now();
  // The host's plain read and write of the same text, for comparison.
  const text = await pfs.fs.readTextFile(path);
  const t3 = performance.now();
  await pfs.fs.writeTextFile(path, text);
  const t4 = performance.now();
  return {
    ms: t2 - t0,
    readMs: t1 - t0,
    writeMs: t2 - t1,
    plainReadMs: t3 - t2,
    plainWriteMs: t4 - t3,
    kb: Math.round(text.length / 1024),
    apis: read.data.apis.length,
  };
}

async function listSuiteTests(project: string, suite: Suite) {
  const { pfs } = await appStores();
  const t0 = performance.now();
  const names = await suiteTests(pfs, suite, project);
  return { ms: performance.now() - t0, tests: names.length };
}

async function importCsv(project: string, text: string) {
  const { pfs } = await appStores();
  const t0 = performance.now();
  const csv = loadCsv(text, ",", true);
  const config = { isFirstRowHeader: true, csvSeparator: ",", ...headerMapping(csv.headers) };
  const r = await importCsvTestCases(pfs, { config, csv, addRemainingActions: false, projectPath: project });
  return { ms: performance.now() - t0, imported: r.successCount, errors: r.errorMessages.length };
}

installNativeTransport();
registerKitIcons();
window.__bench = {
  openPage,
  filter,
  renameElement,
  renameFunction,
  readWriteApis,
  listSuiteTests,
  importCsv,
} as NonNullable<Window["__bench"]>;
