// Starting a session from the app's buttons: the mode, the source and the narrow window.
import { type FileEntry, fileTypeOfPath } from "../../core/fileTypes";
import { lastComponent } from "../../core/fileSystem";
import { RecorderPanelWidth } from "../../core/recording/recorderIo";
import { writeNodeExecutionTest } from "../../core/runner/nodeRun";
import type { Result } from "../../core/result";
import type { FlowNode, FlowNodeData } from "../../core/whiteboard";
import { restoreWindowGeometry, saveWindowGeometry } from "../../kit";
import { type PickElementRequest, analytics } from "../../workspace";
import { recorderNow, recordingEnv } from "./bridge";
import { startMobilePickerSession, startRecorder } from "./session";

export const entryOfPath = (path: string): FileEntry => ({
  name: lastComponent(path),
  path,
  type: fileTypeOfPath(path),
});

async function narrowWindow(): Promise<void> {
  try {
    const previous = await saveWindowGeometry();
    recorderNow().setResetWindowProps(previous);
    await restoreWindowGeometry({ width: RecorderPanelWidth, height: window.screen.height, x: 0, y: 0 }, "Logical");
  } catch {
    // the page may run without a native window (tests in a plain browser)
  }
}

export interface WebStart {
  type: "steps" | "element" | "nodes";
  url?: string;
  inline: boolean;
  environment: string;
  test?: FileEntry;
  page?: FileEntry;
}

export async function startWebSession(s: WebStart): Promise<void> {
  const env = await recordingEnv();
  if (!env) return;
  const rec = recorderNow();
  rec.setRecorderType(s.type);
  rec.setSource({ test: s.test, page: s.page });
  rec.setRecorderError("");
  rec.setRecorderMode(s.inline ? "inline_loading" : "loading");
  await narrowWindow();
  await startRecorder(env, recorderNow, {
    url: s.url,
    type: s.type,
    inline: s.inline,
    environment: s.environment,
    testFile: s.test,
  });
}

/**
 * Records a whiteboard node on top of its parents: their calls are written as the node's test,
 * which the recorder replays before recording. Answers why the parents' steps could not be had.
 */
export async function startNodeSession(s: {
  node: FlowNodeData;
  allNodes: readonly FlowNode[];
  environment: string;
}): Promise<Result<void>> {
  const env = await recordingEnv();
  if (!env) return { success: false, error: "The project is not open" };
  const written = await writeNodeExecutionTest(
    { pfs: env.pfs, projectDir: env.project.path },
    s.node.parent_id,
    s.node.label,
    s.allNodes,
  );
  if (!written.success) return written;
  recorderNow().setNodeData({ ...s.node });
  await startWebSession({ type: "nodes", inline: false, environment: s.environment, test: entryOfPath(written.data) });
  return { success: true, data: undefined };
}

export interface MobileStart {
  type: "steps" | "element";
  os: string;
  profilePath: string;
  app?: { name: string; path?: string; versions?: string };
  inline: boolean;
  test?: FileEntry;
  page?: FileEntry;
}

export async function startMobileSession(s: MobileStart): Promise<void> {
  const env = await recordingEnv();
  if (!env) return;
  const rec = recorderNow();
  rec.setRecorderType(s.type);
  rec.setSource({ test: s.test, page: s.page });
  rec.setRecorderError("");
  rec.setRecorderMode(s.inline ? "inline_loading" : "loading");
  await startMobilePickerSession(env, recorderNow, s);
}

/** The start panel's recording into its new test. */
export async function startWebRecording(args: { file: FileEntry; url: string; environment: string }): Promise<void> {
  await startWebSession({
    type: "steps",
    url: args.url,
    inline: false,
    environment: args.environment,
    test: args.file,
  });
}

export const trackRecordClick = (testType: string) => {
  analytics.trackEvent("record_steps_clicked", { testType });
  analytics.trackPage(testType === "mobile" ? "MobileRecorder" : "WebRecorder");
};

/** "Pick and Update element": the element is picked again and its page entry takes the new locator. */
export async function pickElement(request: PickElementRequest): Promise<void> {
  const rec = recorderNow();
  rec.setUpdateElement(request.element);
  if (request.testType === "mobile" && request.mobile) {
    const m = request.mobile;
    const app = (m.app ?? undefined) as string | { name: string; path?: string; versions?: string } | undefined;
    if (typeof m.profile !== "string") return;
    await startMobileSession({
      type: "element",
      os: m.os,
      profilePath: m.profile,
      app: typeof app === "string" ? { name: app } : app,
      inline: false,
      page: request.page,
    });
    rec.setUpdateElement(request.element);
    return;
  }
  await startWebSession({ type: "element", inline: false, environment: "default", page: request.page });
  rec.setUpdateElement(request.element);
}
