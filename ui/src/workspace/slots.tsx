// Places that later parts of the interface fill: the onboarding wizard, the workspace, the
// dialogs of the menu events, the companion-program check and usage analytics. Until then each
// slot has a harmless default.
import type { ReactNode } from "react";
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
  /** The editor of a Jira import configuration (`IMPORT_CONFIG` files). */
  JiraImportEditor: (props: { file: FileEntry }) => ReactNode;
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

function DefaultMainScreen({ project }: { project: ProjectConfig }) {
  const palette = useTheme();
  return (
    <div data-testid="workspace" style={{ height: "100vh", display: "flex", flexDirection: "column", gap: 8, alignItems: "center", justifyContent: "center", background: palette.mainBg }}>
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
  JiraImportEditor: () => null,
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
