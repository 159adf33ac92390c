// The first-run setup's work outside the screens: the runner's dump of the first page, the two AI
// analyses, and what they leave in the project (locator rules, web-app settings, the summary, the
// recorded test and the generated test cases).
import type { AiAnswer, AiClient } from "../core/ai/socket";
import { AiSocketPath } from "../core/ai/socket";
import { pairSteps } from "../core/ai/testGeneration";
import { CompanionProgram, dependenciesDir } from "../core/companions";
import { isPathSegment } from "../core/pathSegment";
import { joinPath, lastComponent } from "../core/fileSystem";
import { type FileEntry, FileType } from "../core/fileTypes";
import { sanitizeFileName } from "../core/names";
import {
  type HtmlParser,
  OnboardingText,
  type PageAttributes,
  attributeList,
  extractPageAttributes,
  filterElementLocators,
  mergePageAttributes,
  readDumpChunk,
  readIgnoreLocators,
  readPageAnswer,
  readSiteAnswer,
  updateIgnoreLocators,
} from "../core/onboarding";
import { type PageFiles, readPageFile, saveAutohealImages, savePage } from "../core/page";
import { ProjectPreferenceKind, readProjectPreference, writeProjectPreference } from "../core/project";
import type { RecordedPage, RecordedResult } from "../core/recording/model";
import { elementReference } from "../core/recording/elements";
import { keepReferencedElements, moveUnmappedElement, writeRecordedPages } from "../core/recording/saving";
import { type Result, fail, ok } from "../core/result";
import { runnerCommandLine } from "../core/runner/commandLines";
import { type TestCase, saveTestCase } from "../core/testCase";
import type { RecordingEnv } from "../workspace";
import { isRecord, asString as text } from "../core/guards";

/** The page parsed inertly: the document is never attached, so nothing in it runs or loads. */
export const domParse: HtmlParser = (html) =>
  new DOMParser().parseFromString(html, "text/html").getElementsByTagName("*");

export interface WizardEnv extends RecordingEnv {
  ai: Pick<AiClient, "aiSocketRequest" | "aiSocketAsk">;
  uuid: () => string;
  parse: HtmlParser;
  /** Checks of the running dump: how many, how far apart. */
  dumpChecks?: { count: number; intervalMs: number };
}

const appData = (env: WizardEnv) => env.pfs.env.appDataDir;

/**
 * The runner's dump of the application's first page. Stages go to `onProgress` (2 once the
 * libraries are set up, 3 once the dump arrived); the dump is checked for once a second, 600 times.
 */
export async function runWebDump(
  env: WizardEnv,
  url: string,
  onProgress: (stage: number) => void,
): Promise<Result<Record<string, unknown>>> {
  const line = runnerCommandLine(
    { projectDir: env.project.path, appDataDir: appData(env), appCacheDir: env.appCacheDir, debug: env.debug },
    "dump-web-data",
    { url },
  );
  if (!line.success) return line;
  let outcome: Result<Record<string, unknown>> | undefined;
  let wake: () => void = () => undefined;
  const settle = (r: Result<Record<string, unknown>>) => {
    outcome ??= r;
    wake();
  };
  const onChunk = (chunk: string) => {
    if (outcome) return;
    const read = readDumpChunk(chunk);
    if (!read) return;
    onProgress(read.stage);
    if ("dump" in read) settle(ok(read.dump));
    else if ("error" in read) settle(fail(read.error));
  };
  const deps = dependenciesDir(appData(env));
  await env.pfs.ensureDir(deps);
  const spawned = await env.spawn(
    CompanionProgram.CLI,
    line.data.args,
    { onStdout: onChunk, onStderr: onChunk, onClose: () => settle(fail(OnboardingText.dumpFailed)) },
    deps,
  );
  if (!spawned.success) return fail(OnboardingText.dumpFailed);
  const { count, intervalMs } = env.dumpChecks ?? { count: 600, intervalMs: 1000 };
  for (let i = 0; i < count && !outcome; i++)
    await new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, intervalMs);
      wake = () => {
        clearTimeout(timer);
        resolve();
      };
    });
  if (!outcome) {
    void spawned.data.kill().catch(() => undefined);
    return fail(OnboardingText.dumpTimedOut);
  }
  return outcome;
}

/** Step 3 after the dump: the page analysis, its locator rules and the web-app settings. */
export async function analysePage(
  env: WizardEnv,
  url: string,
  dump: Record<string, unknown>,
  onStage: (stage: number) => void,
): Promise<Result<void>> {
  const html = typeof dump.html === "string" ? dump.html : undefined;
  const found = extractPageAttributes(html, env.parse);
  onStage(4);
  const answer = await env.ai.aiSocketAsk(AiSocketPath.ANALYZE_PAGE, [
    {
      cleaned_html: html || "<html></html>",
      url,
      request_id: env.uuid(),
      project_id: env.project.id,
      attributes: attributeList(found.attributes),
      classList: found.classList,
    },
  ]);
  const read = readPageAnswer(answer);
  if (!read.success) {
    console.error("The page analysis failed:", read.error);
    return fail(OnboardingText.aiFailed);
  }
  onStage(5);
  const rules = await updateIgnoreLocators(env.pfs, env.project.path, read.dynamicAttributes, read.classNameRegex);
  if (!rules.success) console.error(rules.error);
  const written = await writeWebAppPreference(env, {
    autoheal: true,
    flutterApp: read.flutterApp,
    browserOptions: { enableGpu: read.gpuEnabled },
  });
  if (!written.success) return written;
  onStage(6);
  return ok(undefined);
}

/** Merges into the web-app preference, keeping what the user set elsewhere in it. */
export async function writeWebAppPreference(
  env: Pick<WizardEnv, "pfs" | "project">,
  value: { autoheal: boolean; flutterApp?: boolean; browserOptions?: Record<string, unknown> },
): Promise<Result<void>> {
  const current = await readProjectPreference(env.pfs, ProjectPreferenceKind.WEBAPP, env.project.path);
  const options = typeof current.browserOptions === "object" && current.browserOptions ? current.browserOptions : {};
  const next = {
    ...current,
    ...value,
    ...(value.browserOptions ? { browserOptions: { ...options, ...value.browserOptions } } : {}),
  };
  const written = await writeProjectPreference(env.pfs, ProjectPreferenceKind.WEBAPP, next, env.project.path);
  return written.success ? ok(undefined) : fail(`Unable to write the web-app preference of ${env.project.path}`);
}

// ---------------------------------------------------------------- the recording's analysis

export const COMMON_COMPONENT = "Common.component.vqmx";

/** The HTML of the recorded pages: inline `html`, or the file the recorder saved it to. */
export function pageHtmlSources(pageData: readonly unknown[]): { html?: string; file?: string }[] {
  const out: { html?: string; file?: string }[] = [];
  const visit = (d: unknown) => {
    if (Array.isArray(d)) return d.forEach(visit);
    if (!isRecord(d)) return;
    const file = d.htmlFile ?? d.htmlPath ?? d.html_path;
    if (typeof file === "string" && file !== "") out.push({ file });
    else if (typeof d.html === "string") out.push({ html: d.html });
    if (Array.isArray(d.pages)) d.pages.forEach(visit);
  };
  pageData.forEach(visit);
  return out;
}

async function recordedAttributes(env: WizardEnv, pageData: readonly unknown[]): Promise<PageAttributes> {
  const pages: PageAttributes[] = [];
  for (const source of pageHtmlSources(pageData)) {
    let html = source.html;
    if (source.file) {
      const read = await env.pfs.readText(source.file);
      html = read.success ? read.data : undefined;
    }
    if (html) pages.push(extractPageAttributes(html, env.parse));
  }
  return mergePageAttributes(pages);
}

const pageDir = (env: WizardEnv) => joinPath(env.project.path, "page");
const snapsDir = (env: WizardEnv) =>
  isPathSegment(env.project.id) ? joinPath(appData(env), ".target", env.project.id, "autoheal_snaps") : undefined;

/** The recording with its unplaced elements moved into the common component of the web pages. */
export async function withCommonComponent(env: WizardEnv, result: RecordedResult): Promise<RecordedResult> {
  const path = joinPath(pageDir(env), "web", COMMON_COMPONENT);
  const entry: FileEntry = { name: COMMON_COMPONENT, path, type: FileType.COMPONENT };
  const files: PageFiles = { pfs: env.pfs, projectDir: env.project.path };
  if (!(await env.pfs.exists(path))) await savePage(files, { metaData: {}, elements: [], functions: [] }, entry);
  if (result.unMappedElements.length === 0) return result;
  const read = await readPageFile(files, entry);
  let common: RecordedPage = result.pages.find((p) => p.filePath === path) ?? {
    fileName: COMMON_COMPONENT,
    filePath: path,
    metaData: read.success ? read.data.metaData : {},
    elements: read.success ? read.data.elements : [],
  };
  let out = result;
  for (const element of [...result.unMappedElements]) {
    out = moveUnmappedElement(out, element, common, pageDir(env));
    common = out.pages.find((p) => p.filePath === path) ?? common;
  }
  return out;
}

/**
 * The snapshot name of a recorded element's screenshot. The recording keeps the file's path in
 * the snapshot folder, the autoheal store the bare name; both are read here.
 */
export function snapshotNameOf(screenshot: string | undefined, dir: string): string | undefined {
  if (!screenshot) return undefined;
  const inDir = screenshot.startsWith(dir + "/") ? screenshot.slice(dir.length + 1) : screenshot;
  const name = inDir.endsWith(".png") ? inDir.slice(0, -4) : inDir;
  return isPathSegment(name) && isPathSegment(`${name}.png`) ? name : undefined;
}

/** The pages with each element's screenshot given by its snapshot name (or none). */
const withSnapshotNames = (pages: readonly RecordedPage[], dir: string): RecordedPage[] =>
  pages.map((p) => ({
    ...p,
    elements: p.elements.map((e) => ({ ...e, screenshot: snapshotNameOf(e.screenshot, dir) })),
  }));

async function recordedImages(env: WizardEnv, result: RecordedResult): Promise<Record<string, string>> {
  const dir = snapsDir(env);
  const images: Record<string, string> = {};
  if (!dir) return images;
  const { bytesToBase64 } = await import("../platform/bytes");
  for (const page of withSnapshotNames(result.pages, dir))
    for (const el of page.elements) {
      if (!el.screenshot) continue;
      const file = joinPath(dir, `${el.screenshot}.png`);
      if (!(await env.pfs.exists(file))) continue;
      try {
        const bytes = await env.pfs.fs.readFile(file);
        images[elementReference(page, el.name, pageDir(env))] = "data:image/png;base64," + bytesToBase64(bytes);
      } catch {
        // an unreadable screenshot is only left out of the analysis
      }
    }
  return images;
}

/** Saves the recorded test: pages (locators filtered by the ignore rules), the test, the autoheal images. */
export async function saveRecordedTest(
  env: WizardEnv,
  recorded: RecordedResult,
  name: string,
): Promise<Result<FileEntry>> {
  const rule = await readIgnoreLocators(env.pfs, env.project.path);
  const kept = keepReferencedElements(recorded, [], pageDir(env));
  const pages = kept.pages.map((p) => ({ ...p, elements: p.elements.map((e) => filterElementLocators(e, rule)) }));
  const files: PageFiles = { pfs: env.pfs, projectDir: env.project.path };
  const failed = await writeRecordedPages(files, pages);
  if (failed.length > 0) return fail(`Something went wrong while writing ${failed.join(", ")}`);
  const tc: TestCase = {
    type: "web",
    metaData: {},
    detailedSteps: [],
    steps: recorded.steps.filter((s) => s.index !== undefined || s.key === "comment"),
  };
  const dir = joinPath(env.project.path, "test", "web");
  await env.pfs.ensureDir(dir);
  const fileName = `${name}.web.tc.vqmx`;
  const written = await saveTestCase(
    env.pfs,
    tc,
    { name: fileName, path: joinPath(dir, fileName), type: FileType.WEB_TEST_CASE },
    true,
    false,
  );
  if (!written.success) return fail(`Unable to write ${written.path}`);
  const snaps = snapsDir(env);
  if (snaps)
    await saveAutohealImages(files, withSnapshotNames(pages, snaps), appData(env), env.project.id, name, true).catch(
      (e) => console.error("The autoheal images were not stored:", e),
    );
  const path = written.path;
  return ok({ name: lastComponent(path), path, type: FileType.WEB_TEST_CASE });
}

export interface GeneratedCase {
  summary: string;
  label: string;
}

/** The analysis' test cases as web tests without automation, each under a free name. */
export async function writeSiteTestCases(env: WizardEnv, list: readonly unknown[]): Promise<GeneratedCase[]> {
  const dir = joinPath(env.project.path, "test", "web");
  await env.pfs.ensureDir(dir);
  const out: GeneratedCase[] = [];
  for (const item of list) {
    if (!isRecord(item)) continue;
    const tags = Array.isArray(item.tags) ? item.tags.filter((t): t is string => typeof t === "string") : [];
    const priority = typeof item.priority === "number" || typeof item.priority === "string" ? item.priority : undefined;
    const tc: TestCase = {
      type: "web",
      metaData: {
        summary: text(item.summary),
        ...(tags.length > 0 ? { tags } : {}),
        ...(priority !== undefined ? { priority } : {}),
      },
      detailedSteps: pairSteps(item.detailedSteps ?? item.steps),
      steps: [],
    };
    const fileName = `${sanitizeFileName(text(item.label))}.web.tc.vqmx`;
    const written = await saveTestCase(
      env.pfs,
      tc,
      { name: fileName, path: joinPath(dir, fileName), type: FileType.WEB_TEST_CASE },
      true,
      false,
    );
    if (written.success) out.push({ summary: text(item.summary), label: text(item.label) });
    else console.error(`Unable to write ${written.path}`);
  }
  return out;
}

export interface SiteAnalysis {
  testFile: FileEntry;
  summary: string;
  testCases: GeneratedCase[];
}

/**
 * Step 5: the recording's analysis. Answers are handled one after another in their order; the
 * recorded test is saved on the name answer (or, when none came, as "FirstTest" at the end).
 */
export async function analyseSite(
  env: WizardEnv,
  recorded: RecordedResult,
  pageData: readonly unknown[],
  onStage: (stage: number) => void,
): Promise<Result<SiteAnalysis>> {
  onStage(1);
  const prepared = await withCommonComponent(env, recorded);
  const [images, found] = await Promise.all([recordedImages(env, prepared), recordedAttributes(env, pageData)]);
  onStage(2);
  let failure: string | undefined;
  let summary = "";
  let testFile: FileEntry | undefined;
  const testCases: GeneratedCase[] = [];
  let queue = Promise.resolve();
  const handle = async (answer: AiAnswer) => {
    if (failure) return;
    const read = readSiteAnswer(answer);
    if (read.type === "failure") {
      console.error("The site analysis failed:", read.error);
      // The client's own connection failure is not a report of the analysis.
      failure = "sucess" in answer ? OnboardingText.aiFailed : OnboardingText.analysisWentWrong;
    } else if (read.type === "dom_analysis") {
      onStage(5);
      const r = await updateIgnoreLocators(env.pfs, env.project.path, read.dynamicAttributes, read.classNameRegex);
      if (!r.success) console.error(r.error);
      onStage(6);
    } else if (read.type === "summary_of_website") {
      summary = read.summary;
      const w = await env.pfs.writeJsonFile({ summary }, joinPath(env.project.path, "summary.json"), true);
      if (!w.success) console.error(`Unable to write ${w.path}`);
    } else if (read.type === "test_case_name" && !testFile) {
      const saved = await saveRecordedTest(env, prepared, read.name);
      if (!saved.success) failure = OnboardingText.aiFailed;
      else testFile = saved.data;
      onStage(7);
    } else if (read.type === "test_cases") testCases.push(...(await writeSiteTestCases(env, read.testCases)));
  };
  onStage(3);
  await env.ai.aiSocketRequest(
    AiSocketPath.ANALYZE_SITE,
    [
      {
        project_id: env.project.id,
        request_id: env.uuid(),
        images,
        attributes: found.attributes,
        classList: found.classList,
      },
    ],
    (answer) => {
      onStage(4);
      queue = queue
        .then(() => handle(answer as AiAnswer))
        .catch((e) => {
          console.error(e);
          failure ??= OnboardingText.aiFailed;
        });
    },
  );
  await queue;
  if (failure) return fail(failure);
  if (!testFile) {
    const saved = await saveRecordedTest(env, prepared, "FirstTest");
    if (!saved.success) return fail(OnboardingText.aiFailed);
    testFile = saved.data;
    onStage(7);
  }
  return ok({ testFile, summary, testCases });
}
