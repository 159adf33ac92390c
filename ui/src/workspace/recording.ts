// The recorder as the screens beside the run screens meet it (the setup wizard, the AI agent):
// what a recording session needs from the outside and is started with, and the environment made
// from the open workspace. The recording screens fill the slots that take and give them.
import type { CompanionProgram } from "../core/companions";
import type { FileEntry } from "../core/fileTypes";
import type { ProjectConfig } from "../core/project";
import type { ProjectFs } from "../core/projectFs";
import type { RandomSource, RecordedEvent } from "../core/recording/model";
import type { Result } from "../core/result";
import type { ChildHandle } from "./contexts";

export interface LineHandlers {
  onStdout: (line: string) => void;
  onStderr: (line: string) => void;
  onClose: () => void;
}

/** What a session needs from the outside; the app passes the shell's, tests their own. */
export interface RecordingEnv {
  pfs: ProjectFs;
  project: ProjectConfig;
  appCacheDir: string;
  tempDir: string;
  debug: boolean;
  spawn: (
    program: CompanionProgram,
    args: string[],
    handlers: LineHandlers,
    cwd?: string,
  ) => Promise<Result<ChildHandle>>;
  appendDebugLog: (lines: readonly string[]) => Promise<void>;
  random: RandomSource;
  now: () => number;
}

export interface StartRecorderArgs {
  url?: string;
  type: "steps" | "element" | "nodes";
  inline: boolean;
  environment: string;
  testFile?: FileEntry;
  onClose?: (pageData: unknown[], actions: RecordedEvent[]) => void;
}

export interface AgentRecorderArgs {
  url: string;
  port: number;
  testId: string;
  uuid: () => string;
  onBrowserOpened?: () => void;
  onFailure?: (text: string) => void;
  onEvent?: (testId: string, event: RecordedEvent, pageData: unknown[]) => void;
  onVideo?: (path: string) => void;
}

/** What the recording environment is made from: the open workspace's files, project and debug mode. */
export interface RecordingContext {
  pfs: ProjectFs | undefined;
  project: ProjectConfig;
  debug: boolean;
}
