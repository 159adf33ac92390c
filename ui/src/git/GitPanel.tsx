// The git side panel: commit message, commit, push and pull, the status groups with their
// stage, unstage and discard actions, and the entry points of the git dialogs.
import { Suspense, lazy } from "react";
import { buildGroups } from "../core/git";
import { Button, ButtonVariant, Text } from "../kit";
import { GitAlert } from "./GitAlert";
import { GitGroupsList } from "./GitGroupsList";
import { GitCommitBox, GitPanelFooter } from "./GitPanelParts";
import { registerGitIcons } from "./icons";
import { useGitPanel } from "./useGitPanel";

export { GitGroupsList, panelRows } from "./GitGroupsList";

const GitAuthDialog = lazy(() => import("./GitAuthDialog"));
const GitDialogHost = lazy(() => import("./GitDialogs"));

registerGitIcons();

export default function GitPanel() {
  const panel = useGitPanel();
  const { git, authOpen, setAuthOpen, dialog, setDialog, alert, setAlert, collapsed, setCollapsed } = panel;
  const { guarded, modify, openEntry } = panel;
  const { repoPath } = git.gitMetadata;

  if (!repoPath) {
    return (
      <div data-testid="git-panel" style={{ padding: 16, display: "flex", flexDirection: "column", gap: 12 }}>
        <Text variant="medium">Git repository not initialized! Initialize a repo and click Reload</Text>
        <div>
          <Button variant={ButtonVariant.secondary} text="Reload" onClick={() => void git.findRepo()} />
        </div>
      </div>
    );
  }

  const groups = buildGroups(
    { conflictFiles: git.conflictFiles, stagedFiles: git.stagedFiles, unstagedFiles: git.unstagedFiles },
    git.outgoingCommits,
  );

  return (
    <div
      data-testid="git-panel"
      style={{ height: "100%", display: "flex", flexDirection: "column", minHeight: 0, fontSize: 13 }}
    >
      <GitCommitBox panel={panel} />
      <GitGroupsList
        groups={groups}
        collapsed={collapsed}
        onToggle={(g) => setCollapsed((c) => ({ ...c, [g.kind]: !(c[g.kind] ?? !g.isExpanded) }))}
        selectedKey={git.currentFile?.key}
        onOpen={openEntry}
        onStage={(path) => guarded(() => void modify(path, "stage"))()}
        onUnstage={(path) => guarded(() => void modify(path, "unstage"))()}
        onDiscard={(entry) =>
          guarded(() => {
            if (entry) {
              openEntry(entry);
              setDialog({ id: "git-discard-file", label: `Discard changes to ${entry.relativePath}`, file: entry });
            } else setDialog({ id: "git-discard", label: "Discard All Changes" });
          })()
        }
      />
      <GitPanelFooter panel={panel} />
      {authOpen && (
        <Suspense fallback={null}>
          <GitAuthDialog onClose={() => setAuthOpen(false)} />
        </Suspense>
      )}
      {dialog && (
        <Suspense fallback={null}>
          <GitDialogHost item={dialog} onClose={() => setDialog(undefined)} onAlert={setAlert} />
        </Suspense>
      )}
      {alert !== undefined && <GitAlert text={alert} onClose={() => setAlert(undefined)} />}
    </div>
  );
}
