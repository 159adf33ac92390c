// The agent-run state over the workspace: the shared controller, wired to the open project's
// files, the runner, the agent session, the recorder and the chat.
import { Suspense, lazy, useContext, useEffect, useState, type ReactNode } from "react";
import { CompanionProgram } from "../../core/companions";
import { lastComponent } from "../../core/fileSystem";
import { type FileEntry, fileTypeOfPath } from "../../core/fileTypes";
import { ProjectStepLookup } from "../../core/page";
import { fail, ok } from "../../core/result";
import { startAgentSession } from "../../core/runner/agentSession";
import { runnerCommandLine } from "../../core/runner/commandLines";
import { readTestCaseFile } from "../../core/testCase";
import { commands } from "../../platform/commands";
import { companionInstallDir, executeCompanion } from "../../platform/companions";
import { appCacheDir } from "../../platform/path";
import {
  DebugModeContext,
  ProjectContext,
  appendDebugLog,
  slots,
  useProjectFs,
  useRecordingEnv,
} from "../../workspace";
import { chatStore } from "../assistant/chatService";
import { AiAgentContext } from "./agentContext";
import { agentController } from "./agentController";

const AiAgentRunView = lazy(() => import("./AiAgentRunView"));

// The start panel runs a new test with the agent from outside any screen that holds a run view,
// so the provider shows that run's view.
let showRunView: (() => void) | undefined;

/** Runs one test with the agent and opens the run's view. */
export async function runAgentTest({ file, url }: { file: FileEntry; url: string }): Promise<void> {
  showRunView?.();
  await agentController.onStartSuperAutomation(url, [file.path], file, undefined, undefined);
}

export default function AiAgentProvider({ children }: { children: ReactNode }) {
  const project = useContext(ProjectContext);
  const { debugMode } = useContext(DebugModeContext);
  const pfs = useProjectFs();
  const recordingEnv = useRecordingEnv();

  useEffect(() => {
    if (!pfs) return;
    const env = async () => {
      const e = await recordingEnv();
      if (!e) throw new Error("No project is open");
      return e;
    };
    agentController.setDeps({
      project: { id: project.id, path: project.path },
      readTest: async (path) => {
        const entry = { name: lastComponent(path), path, type: fileTypeOfPath(path) };
        const r = await readTestCaseFile(pfs, entry, { lookup: new ProjectStepLookup(pfs.fs, project.path) });
        return r.success ? ok(r.data) : fail(r.error);
      },
      tavikClean: async () => {
        const line = runnerCommandLine(
          {
            projectDir: project.path,
            appDataDir: pfs.env.appDataDir,
            appCacheDir: await appCacheDir().catch(() => ""),
            debug: debugMode,
          },
          "tavik-clean",
        );
        if (!line.success) return;
        await executeCompanion(CompanionProgram.CLI, line.data.args, await companionInstallDir());
      },
      startSession: async (o) =>
        startAgentSession(await slots.agentSessionDeps(debugMode ? appendDebugLog : undefined), o),
      startRecorder: async (a) => {
        const r = await slots.startAgentRecorder(await env(), {
          url: a.url,
          port: a.port,
          testId: a.testId,
          uuid: () => crypto.randomUUID(),
          onBrowserOpened: a.onBrowserOpened,
          onFailure: a.onFailure,
          onEvent: (_id, event) => a.onEvent(event),
          onVideo: a.onVideo,
        });
        return r.success ? ok(r.data.child) : r;
      },
      projectPages: async () => slots.readProjectPages(await env(), "web"),
      saveMessage: async (m) => (await chatStore(project.id)).addOrUpdateMessage(m),
      snapshot: async (testSessionId, stepsLimit) => {
        const r = await commands.call("get_kestrion_session_snapshot", { testSessionId, stepsLimit });
        return r.success ? ok(r.data) : fail(String(r.error));
      },
      uuid: () => crypto.randomUUID(),
      now: () => Date.now(),
    });
  }, [pfs, project.id, project.path, debugMode, recordingEnv]);

  const [runView, setRunView] = useState(false);
  useEffect(() => {
    showRunView = () => setRunView(true);
    return () => {
      showRunView = undefined;
    };
  }, []);

  return (
    <AiAgentContext.Provider value={agentController}>
      {children}
      {runView && (
        <Suspense fallback={null}>
          <AiAgentRunView onDismiss={() => setRunView(false)} />
        </Suspense>
      )}
    </AiAgentContext.Provider>
  );
}
