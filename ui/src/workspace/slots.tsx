// Places that later parts of the interface fill: the onboarding wizard, the workspace, the
// dialogs of the menu events, the companion-program check and usage analytics. Until then each
// slot has a harmless default.
import type { ComponentType, ReactNode } from "react";
import type { DependencyEntry, SetupNotice } from "../core/appFrame";
import { type DbRunner, unavailableDbRunner } from "../core/dbConfig";
import { type FileEntry, FileType } from "../core/fileTypes";
import type { PageElement, PageFunction } from "../core/page";
import type { ProjectConfig } from "../core/project";
import type { ProjectFs } from "../core/projectFs";
import type { AppPathCache } from "../core/mobile/apps";
import type { ProjectPages } from "../core/recording/elements";
import type { RecorderCommand } from "../core/recording/recorderIo";
import { type Result, fail } from "../core/result";
import type { AgentSessionDeps } from "../core/runner/agentSession";
import type { ChildHandle, PickElementRequest, RecorderContextValue } from "./contexts";
import type { AgentRecorderArgs, RecordingContext, RecordingEnv, StartRecorderArgs } from "./recording";
import type { MobileChoices } from "../core/projectPreferences";
import { Button, ButtonVariant, MessageBar, Text, useTheme } from "../kit";
import { registerEditor } from "./editorRegistry";

export type { DependencyEntry, SetupNotice };

/** A slot is a component type, rendered as `<slots.Name .../>`, so what fills it may use hooks. */
export type Slot<P> = ComponentType<P>;

export interface Slots {
  OnboardingWizard: Slot<{ onForceOpen: () => void; project?: ProjectConfig }>;
  MainScreen: Slot<{ project: ProjectConfig }>;
  ReportIssueDialog: Slot<{ open: boolean; payload: string; onClose: () => void }>;
  ResetDependenciesDialog: Slot<{ open: boolean; onClose: () => void; onCloseProject: () => void | Promise<void> }>;
  DebugModeDialog: Slot<{ mode: "start" | "share" | undefined; payload: string; onClose: () => void }>;
  CompanionStatusList: Slot<{ dependencies: DependencyEntry[] }>;
  AiTestGenerationProvider: Slot<{ children: ReactNode }>;
  FeatureHistoryProvider: Slot<{ children: ReactNode }>;
  ApiImportProvider: Slot<{ children: ReactNode }>;
  /** The AI import of APIs; shows itself while ApiImportContext says it is open. */
  ApiImportModal: Slot<{ projectPath: string; projectId: string; onCollapseNav: () => void }>;
  // Editors of kinds whose screens belong to runs, recording, devices, features, Jira and git.
  // Each gets only the file entry and reports write failures through FileErrorContext.
  FeatureEditor: Slot<{ file: FileEntry }>;
  RunProfileEditor: Slot<{ file: FileEntry }>;
  MobileAppsEditor: Slot<{ file: FileEntry }>;
  DeviceCloudEditor: Slot<{ file: FileEntry }>;
  JiraImportEditor: Slot<{ file: FileEntry }>;
  GitDiffView: Slot<{ file: FileEntry }>;
  /** Beside the read error of a file with conflict markers: a way to its conflict editor, when git has one. */
  MergeConflictOffer: Slot<{ path: string }>;
  // The main screen's places for the other half of the interface.
  /** Beside the workspace (not in agent projects). */
  AiAssistantPanel: Slot<Record<string, never>>;
  AiAgentProvider: Slot<{ children: ReactNode }>;
  GitProvider: Slot<{ children: ReactNode }>;
  /** Takes the whole workspace while a recording is in one of the full-screen modes. */
  RecorderDialog: Slot<Record<string, never>>;
  /** Inside the recorder context for the whole workspace; keeps the recording session's link to it. */
  RecorderSession: Slot<Record<string, never>>;
  /** Bottom of the editor area; reads and sets RunContext (logsHeight, showLogs). */
  RunOutputPanel: Slot<Record<string, never>>;
  /** The explorer panel of the Git navigation item. */
  GitPanel: Slot<Record<string, never>>;
  /** The git dialogs opened from the navigation: "git-branch", "git-pr", "git-history", "git-discard", "git-discard-file". */
  GitDialog: Slot<{ id: string; payload?: unknown; onClose: () => void }>;
  /** The CSV import of test cases, opened from the "Import Test Cases" item. */
  CsvImportScreen: Slot<{ onClose: () => void }>;
  /** The "Device Manager" section dialog of the environments item. */
  DeviceManagerScreen: Slot<Record<string, never>>;
  /** "Diagnose:" of the test-execution settings: the checks of the project's web and mobile tests. */
  DiagnoseSection: Slot<{ web: boolean; mobile: boolean }>;
  /** Runs a test or suite; the editors' toolbars hold it. */
  RunButton: Slot<RunButtonProps>;
  /** Launches the AI agent on tests that have detailed steps. */
  GenerateAutomation: Slot<{ filePaths: string[]; file: FileEntry; source: "editor" | "preview" | "chat" }>;
  /** Picks one of the project's mobile apps. */
  MobileAppPicker: Slot<{ app?: string; onChange: (app: string) => void; label?: string }>;
  /** Shows a picture (address or file path) in a dialog. */
  ImageViewerDialog: Slot<{ image: string; onDismiss: () => void; width?: number; height?: number }>;
  /** "Configure and Run": picks a profile (and OS) and hands them to `onRun`. */
  MobileRunDialog: Slot<{
    testType: string;
    allowedMobileOs?: string[];
    onDismiss: () => void;
    onRun: (profilePath: string, mobileOs?: string) => void;
    /** Mobile tests: the test's app and this computer's app path cache, kept by the caller. */
    app?: string;
    appCache?: AppPathCache;
    onCacheUpdate?: (cache: AppPathCache) => void;
  }>;
  /** The start panel's test generation for a feature name. */
  GenerateTestsPanel: Slot<{ featureName: string }>;
  /** The function list of a page's "Functions" tab (and of API collections); saves the whole list. */
  FunctionListEditor: Slot<{
    functions: PageFunction[];
    filePath: string;
    onSave: (functions: PageFunction[]) => void;
    elements: PageElement[];
    source: "page" | "api";
    availableOs?: string[];
    readOnlyMode?: boolean;
  }>;
  /** Chooses a run profile (mobile picking starts with it); reports the choice or a dismissal. */
  ProfilePickerDialog: Slot<{
    title: string;
    allowedOs: string[];
    onPicked: (choice: { os: string; profile?: unknown; app?: unknown }) => void;
    onDismiss: () => void;
  }>;
  /** Starts a web recording into a new test (the start panel's "Open Browser and Automate"). */
  startWebRecording: (args: { file: FileEntry; url: string; environment: string }) => Promise<void>;
  /** Runs a test with the AI agent and opens its report (the start panel's "Save And Execute"). */
  runAgentTest: (args: { file: FileEntry; url: string; environment: string }) => Promise<void>;
  /** Opens the AI chat with a function-reuse suggestion for a saved recorded test (project-relative path). */
  suggestFunctionReuse: (args: { filePath: string }) => void;
  /** Picks one element of a page again in the browser or on a device ("Pick and Update element"). */
  pickElement?: (request: PickElementRequest) => Promise<void>;
  /** The Tavik AI test chooser of a suite or feature preview. */
  AiTestsList: Slot<{ file: FileEntry; filepaths: string[]; source: "editor" | "preview" }>;
  /** The runner's database connection test: its standard output and standard error. */
  testDbConnection: DbRunner["testDbConnection"];
  /** The runner's execution of a saved database query. */
  runDbQuery: DbRunner["runDbQuery"];
  /** Runs the runner's `start-app` or `stop-app` command of an environment from its app folder. */
  runWithEnvironmentApp: (args: {
    environment: string;
    command: "start-app" | "stop-app";
    appPath: string;
  }) => Promise<{ success: boolean; error?: string }>;
  /** The Android versions and models, and the iOS runtimes and models the mobile setup check reports. */
  loadMobileChoices: (project: ProjectConfig) => Promise<MobileChoices>;
  /** The open workspace's file access and debug mode, for callers outside React; none without a project. */
  activeRunEnv: () => Promise<{ pfs: ProjectFs; debug: boolean } | undefined>;
  /** Entries before the check starts (one per companion program). */
  initialDependencies: () => DependencyEntry[];
  // The recorder, for the screens beside the run screens (the setup wizard, the AI agent).
  /** The recording environment made from the open workspace; none without project files. */
  recordingEnvOf: (context: RecordingContext) => Promise<RecordingEnv | undefined>;
  /** Starts the recorder's browser on a new recording. */
  startRecorder: (
    env: RecordingEnv,
    rec: () => RecorderContextValue,
    args: StartRecorderArgs,
  ) => Promise<Result<ChildHandle>>;
  /** Sends one command to a running recorder. */
  writeRecorderCommand: (
    child: ChildHandle | undefined,
    command: RecorderCommand,
    first?: unknown,
    second?: unknown,
  ) => Promise<Result<void>>;
  /** Opens the recorder's browser for a run of the AI agent. */
  startAgentRecorder: (
    env: RecordingEnv,
    args: AgentRecorderArgs,
  ) => Promise<Result<{ child: ChildHandle; debugPort: number }>>;
  /** The project's pages of a test type, as the recorder matches them. */
  readProjectPages: (env: RecordingEnv, testType: string) => Promise<ProjectPages>;
  /** What the AI agent's session needs from the shell. */
  agentSessionDeps: (appendDebugLog?: AgentSessionDeps["appendDebugLog"]) => Promise<AgentSessionDeps>;
  /** True when all the companion programs answer their version probe. */
  companionsReady: () => Promise<boolean>;
  /** Runs the companion-program check, reporting its progress. */
  checkCompanions: (update: (dependencies: DependencyEntry[], notice?: SetupNotice) => void) => Promise<void>;
}

export interface RunButtonProps {
  showConfigAndRun?: boolean;
  tcPath?: string;
  suitePath?: string;
  disabled?: boolean;
  testType?: string;
  mobileOs?: string[];
  type?: string;
  nodeId?: string;
  nodeName?: string;
  allNodes?: unknown[];
  clickCount?: number;
}

export interface Analytics {
  trackEvent: (name: string, properties?: Record<string, unknown>) => void;
  identifyUser: (id: string) => void;
  trackPage: (name: string) => void;
}

function DefaultMainScreen({ project }: { project: ProjectConfig }) {
  const palette = useTheme();
  return (
    <div
      data-testid="workspace"
      style={{
        height: "100vh",
        display: "flex",
        flexDirection: "column",
        gap: 8,
        alignItems: "center",
        justifyContent: "center",
        background: palette.mainBg,
      }}
    >
      <Text variant="h2">{project.name || project.id}</Text>
      <Text variant="small" codeVariant="codeGrey">
        {project.path}
      </Text>
    </div>
  );
}

function DefaultOnboarding({ onForceOpen }: { onForceOpen: () => void }) {
  const palette = useTheme();
  return (
    <div
      data-testid="onboarding"
      style={{
        height: "100vh",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        background: palette.mainBg,
      }}
    >
      <div
        style={{
          background: palette.explorerBg,
          border: `1px solid ${palette.lineGrey}`,
          borderRadius: 12,
          padding: "32px 40px",
          maxWidth: 460,
          textAlign: "center",
        }}
      >
        <Text variant="h2" block>
          Set up your first project
        </Text>
        <div style={{ marginTop: 10, marginBottom: 24 }}>
          <Text variant="medium" codeVariant="codeGrey">
            Create a project on the web app, then open it here.
          </Text>
        </div>
        <Button variant={ButtonVariant.primary} text="Open an existing project" onClick={onForceOpen} />
      </div>
    </div>
  );
}

const passThrough = ({ children }: { children: ReactNode }) => <>{children}</>;

/** What an editor slot shows until its screen is installed. */
export function EditorNotAvailable({ name }: { name: string }) {
  return (
    <div data-testid="editor-not-available" style={{ padding: 8 }}>
      <MessageBar type="info" noBg>
        {`${name} is not available in this version.`}
      </MessageBar>
    </div>
  );
}

const NO_RECORDER = "The recorder is not available in this version.";

export const slots: Slots = {
  OnboardingWizard: DefaultOnboarding,
  MainScreen: DefaultMainScreen,
  ReportIssueDialog: () => null,
  ResetDependenciesDialog: () => null,
  DebugModeDialog: () => null,
  CompanionStatusList: () => null,
  AiTestGenerationProvider: passThrough,
  FeatureHistoryProvider: passThrough,
  ApiImportProvider: passThrough,
  ApiImportModal: () => null,
  FeatureEditor: () => <EditorNotAvailable name="The feature editor" />,
  RunProfileEditor: () => <EditorNotAvailable name="The run profile editor" />,
  MobileAppsEditor: () => <EditorNotAvailable name="The mobile apps editor" />,
  DeviceCloudEditor: () => <EditorNotAvailable name="The device cloud editor" />,
  JiraImportEditor: () => <EditorNotAvailable name="Jira import" />,
  GitDiffView: () => <EditorNotAvailable name="The git diff view" />,
  MergeConflictOffer: () => null,
  AiAssistantPanel: () => null,
  AiAgentProvider: passThrough,
  GitProvider: passThrough,
  RecorderDialog: () => null,
  RecorderSession: () => null,
  RunOutputPanel: () => null,
  GitPanel: () => <EditorNotAvailable name="The git panel" />,
  GitDialog: () => null,
  CsvImportScreen: () => <EditorNotAvailable name="CSV import" />,
  DeviceManagerScreen: () => <EditorNotAvailable name="The device manager" />,
  DiagnoseSection: () => null,
  GenerateTestsPanel: () => null,
  FunctionListEditor: () => <EditorNotAvailable name="The function list" />,
  ProfilePickerDialog: () => null,
  GenerateAutomation: () => null,
  MobileAppPicker: () => null,
  ImageViewerDialog: () => null,
  MobileRunDialog: () => null,
  startWebRecording: async () => undefined,
  runAgentTest: async () => undefined,
  suggestFunctionReuse: () => undefined,
  RunButton: () => null,
  AiTestsList: () => null,
  testDbConnection: unavailableDbRunner.testDbConnection,
  runDbQuery: unavailableDbRunner.runDbQuery,
  runWithEnvironmentApp: async () => ({
    success: false,
    error: "Running app scripts is not available in this version.",
  }),
  loadMobileChoices: async () => ({ androidVersions: [], androidModels: [], iosRuntimes: [], iosModels: [] }),
  activeRunEnv: async () => undefined,
  initialDependencies: () => [],
  companionsReady: async () => false,
  recordingEnvOf: async () => undefined,
  startRecorder: async () => fail(NO_RECORDER),
  writeRecorderCommand: async () => fail(NO_RECORDER),
  startAgentRecorder: async () => fail(NO_RECORDER),
  readProjectPages: async () => {
    throw new Error(NO_RECORDER);
  },
  agentSessionDeps: async () => {
    throw new Error("The AI agent is not available in this version.");
  },
  checkCompanions: async (update) => update([{ dependency: "Dependencies", completed: true, status: "Installed" }]),
};

// The subsystem-6 rows of the editor table render whatever fills their slot at that time.
const slotEditor = (
  name:
    | "FeatureEditor"
    | "RunProfileEditor"
    | "MobileAppsEditor"
    | "DeviceCloudEditor"
    | "JiraImportEditor"
    | "GitDiffView",
) => {
  const SlotEditor = ({ file }: { file: FileEntry }) => {
    const Slot = slots[name];
    return <Slot file={file} />;
  };
  SlotEditor.displayName = name;
  return SlotEditor;
};
registerEditor(FileType.FEATURE, slotEditor("FeatureEditor"));
registerEditor(FileType.RUN_PROFILE, slotEditor("RunProfileEditor"));
registerEditor(FileType.MOBILE_APPS, slotEditor("MobileAppsEditor"));
registerEditor(FileType.DEVICE_CLOUD, slotEditor("DeviceCloudEditor"));
registerEditor(FileType.IMPORT_CONFIG, slotEditor("JiraImportEditor"));
registerEditor(FileType.GIT_DIFF, slotEditor("GitDiffView"));

export const analytics: Analytics = {
  trackEvent: () => undefined,
  identifyUser: () => undefined,
  trackPage: () => undefined,
};

/**
 * Later parts call these once at start-up (from their folder's `register.ts`, see
 * registrations.ts) to take over a slot. Fill a slot with a function component, wrapped in
 * React.lazy when it is heavy; the screens render each slot as an element.
 */
export function fillSlots(partial: Partial<Slots>): void {
  Object.assign(slots, partial);
}
export function setAnalytics(partial: Partial<Analytics>): void {
  Object.assign(analytics, partial);
}
