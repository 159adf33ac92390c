// Places that later parts of the interface fill: the onboarding wizard, the workspace, the
// dialogs of the menu events, the companion-program check and usage analytics. Until then each
// slot has a harmless default.
import type { ReactNode } from "react";
import { type ReactElement, useState } from "react";
import type { FileEntry } from "../core/fileTypes";
import type { ProjectConfig } from "../core/project";
import { Button, ButtonVariant, Text, useTheme } from "../kit";

export interface DependencyEntry {
  dependency: string;
  completed: boolean;
  status: string;
}

export interface SetupNotice {
  message?: string;
  error?: string;
}

/** An entry handed between the git screens and the workspace (a file, or a git-diff entry with more members). */
export type SlotFileEntry = FileEntry & { [member: string]: unknown };

export interface Slots {
  OnboardingWizard: (props: { onForceOpen: () => void; project?: ProjectConfig }) => ReactNode;
  MainScreen: (props: { project: ProjectConfig }) => ReactNode;
  ReportIssueDialog: (props: { open: boolean; payload: string; onClose: () => void }) => ReactNode;
  ResetDependenciesDialog: (props: { open: boolean; onClose: () => void; onCloseProject: () => void }) => ReactNode;
  DebugModeDialog: (props: { mode: "start" | "share" | undefined; payload: string; onClose: () => void }) => ReactNode;
  CompanionStatusList: (props: { dependencies: DependencyEntry[] }) => ReactNode;
  AiTestGenerationProvider: (props: { children: ReactNode }) => ReactNode;
  FeatureHistoryProvider: (props: { children: ReactNode }) => ReactNode;
  ApiImportProvider: (props: { children: ReactNode }) => ReactNode;
  /** The git state over an open project (wraps the main screen). */
  GitProvider: (props: { children: ReactNode }) => ReactNode;
  /** The explorer panel of the Git navigation item; opens entries through `onFileOpen`. */
  GitNavPanel: (props: { onFileOpen: (entry: SlotFileEntry) => void }) => ReactNode;
  /** The editor of `GIT_DIFF` entries. */
  GitDiffView: (props: { file: SlotFileEntry }) => ReactNode;
  /** Contents of the item dialogs "git-branch", "git-history", "git-pr", "git-discard", "git-discard-file". */
  GitItemDialog: (props: { id: string; file?: SlotFileEntry; onClose: () => void }) => ReactNode;
  /** Resolves the conflicts of a conflict entry; `lhs`/`rhs` are its sides split at the markers. */
  ConflictEditor: (props: { file: SlotFileEntry; text: string; lhs: string; rhs: string; conflicts: number; onClose: () => void }) => ReactNode;
  /** Entries before the check starts (one per companion program). */
  initialDependencies: () => DependencyEntry[];
  /** Runs the companion-program check, reporting its progress. */
  checkCompanions: (update: (dependencies: DependencyEntry[], notice?: SetupNotice) => void) => Promise<void>;
}

export interface Analytics {
  trackEvent: (name: string, properties?: Record<string, unknown>) => void;
  identifyUser: (id: string) => void;
  trackPage: (name: string) => void;
}

// Until the workspace's own main screen takes this slot: the project name, and a Git item that
// shows the git panel with the diff of the entry opened from it.
function DefaultMainScreen({ project }: { project: ProjectConfig }) {
  const palette = useTheme();
  const [gitOpen, setGitOpen] = useState(false);
  const [file, setFile] = useState<SlotFileEntry>();
  return slots.GitProvider({
    children: (
      <div data-testid="workspace" style={{ height: "100vh", display: "flex", background: palette.mainBg }}>
        <div style={{ width: 60, borderRight: `1px solid ${palette.lineGrey}`, display: "flex", flexDirection: "column", alignItems: "center", paddingTop: 8 }}>
          <Button variant={ButtonVariant.icon2} iconProps={{ name: "nav-git", size: 20 }} ariaLabel="Git" tooltip="Git" onClick={() => setGitOpen((o) => !o)} />
        </div>
        {gitOpen && <div style={{ width: 300, borderRight: `1px solid ${palette.lineGrey}`, background: palette.explorerBg, overflow: "hidden" }}>{slots.GitNavPanel({ onFileOpen: setFile })}</div>}
        <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column" }}>
          {file ? (
            <div key={String(file.path)} style={{ flex: 1, minHeight: 0 }}>
              {slots.GitDiffView({ file })}
            </div>
          ) : (
            <div style={{ flex: 1, display: "flex", flexDirection: "column", gap: 8, alignItems: "center", justifyContent: "center" }}>
              <Text variant="h2">{project.name || project.id}</Text>
              <Text variant="small" codeVariant="codeGrey">
                {project.path}
              </Text>
            </div>
          )}
        </div>
      </div>
    ),
  }) as ReactElement;
}

function DefaultOnboarding({ onForceOpen }: { onForceOpen: () => void }) {
  const palette = useTheme();
  return (
    <div data-testid="onboarding" style={{ height: "100vh", display: "flex", alignItems: "center", justifyContent: "center", background: palette.mainBg }}>
      <div style={{ background: palette.explorerBg, border: `1px solid ${palette.lineGrey}`, borderRadius: 12, padding: "32px 40px", maxWidth: 460, textAlign: "center" }}>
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

export const slots: Slots = {
  OnboardingWizard: (p) => <DefaultOnboarding {...p} />,
  MainScreen: (p) => <DefaultMainScreen {...p} />,
  ReportIssueDialog: () => null,
  ResetDependenciesDialog: () => null,
  DebugModeDialog: () => null,
  CompanionStatusList: () => null,
  AiTestGenerationProvider: passThrough,
  FeatureHistoryProvider: passThrough,
  ApiImportProvider: passThrough,
  GitProvider: passThrough,
  GitNavPanel: () => null,
  GitDiffView: () => null,
  GitItemDialog: () => null,
  ConflictEditor: () => null,
  initialDependencies: () => [],
  checkCompanions: async (update) => update([{ dependency: "Dependencies", completed: true, status: "Installed" }]),
};

export const analytics: Analytics = { trackEvent: () => undefined, identifyUser: () => undefined, trackPage: () => undefined };

/** Later parts call these once at start-up to take over a slot. */
export function fillSlots(partial: Partial<Slots>): void {
  Object.assign(slots, partial);
}
export function setAnalytics(partial: Partial<Analytics>): void {
  Object.assign(analytics, partial);
}
