// The git panel's commit box (message, commit, push, merge state) and its footer (pull, pull
// requests, history, branches).
import {
  Button,
  ButtonVariant,
  Icon,
  MessageBar,
  Spinner,
  SpinnerSize,
  Text,
  TextInput,
  Tooltip,
  useTheme,
} from "../kit";
import { cutName } from "../core/git";
import { providerIcon } from "./GitContext";
import type { useGitPanel } from "./useGitPanel";

type Panel = ReturnType<typeof useGitPanel>;

export function GitCommitBox({ panel }: { panel: Panel }) {
  const palette = useTheme();
  const { git, commitMessage, setCommitMessage, busy, setAuthOpen, guarded, commit, push } = panel;
  const { gitAuthenticated, authLoading } = git;
  const canCommit = git.stagedFiles.length > 0 && commitMessage !== "" && busy !== "commit";
  const merge = git.mergeState;
  return (
    <div style={{ padding: "10px 12px 8px", display: "flex", flexDirection: "column", gap: 8 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <Icon name={providerIcon(git.versionControlProvider)} size={16} />
        <Text variant="small" style={{ textTransform: "uppercase", letterSpacing: 0.6, flex: 1 }}>
          Commit Message
        </Text>
        {authLoading && <Spinner size={SpinnerSize.xSmall} />}
        <Tooltip content={gitAuthenticated ? "Git authenticated" : "Git not authenticated"}>
          <button
            data-testid="git-auth-light"
            aria-label={gitAuthenticated ? "Git authenticated" : "Git not authenticated"}
            onClick={() => setAuthOpen(true)}
            style={{
              width: 10,
              height: 10,
              borderRadius: 5,
              border: "none",
              padding: 0,
              cursor: "pointer",
              background: gitAuthenticated ? "#3fb950" : palette.errorRed,
            }}
          />
        </Tooltip>
      </div>
      <TextInput value={commitMessage} onChange={setCommitMessage} placeHolder="Enter commit message" />
      <div style={{ display: "flex", gap: 8 }}>
        <Button
          text={busy === "commit" ? "Committing" : "Commit"}
          disabled={!canCommit}
          onClick={guarded(() => void commit())}
          dataTestId="git-commit"
          styles={{ root: { flex: 1, minWidth: 0, padding: "0 8px" } }}
        />
        <Button
          variant={ButtonVariant.secondary}
          text={busy === "push" ? "Pushing" : "Sync/Push"}
          disabled={busy === "push"}
          iconProps={{ name: "git-push" }}
          onClick={guarded(() => void push())}
          dataTestId="git-push"
          styles={{ root: { flex: 1, minWidth: 0, padding: "0 6px" } }}
        />
      </div>
      {merge.kind === "failed" && (
        <MessageBar
          type="error"
          actions={
            <div style={{ display: "flex", gap: 8 }}>
              <Button
                variant={ButtonVariant.secondary}
                text="Retry"
                onClick={() => git.mergeEvent({ type: "retry" })}
              />
              <Button variant={ButtonVariant.secondary} text="Abort Merge" onClick={() => void git.abortMerge()} />
            </div>
          }
        >
          {`Unable to complete the merge: ${merge.error}`}
        </MessageBar>
      )}
      {(merge.kind === "merging" || merge.kind === "continuing") && (
        <MessageBar
          type="warning"
          actions={
            <Button variant={ButtonVariant.secondary} text="Abort Merge" onClick={() => void git.abortMerge()} />
          }
        >
          {merge.kind === "continuing"
            ? "Completing the merge..."
            : "Merge in progress: resolve and stage the conflict files."}
        </MessageBar>
      )}
    </div>
  );
}

export function GitPanelFooter({ panel }: { panel: Panel }) {
  const palette = useTheme();
  const { git, busy, guarded, pull, setDialog } = panel;
  const { currentBranch, hasRemote } = git.gitMetadata;
  return (
    <div
      style={{
        borderTop: `1px solid ${palette.lineGrey}`,
        padding: "8px 8px",
        display: "flex",
        alignItems: "center",
        gap: 2,
        overflow: "hidden",
      }}
    >
      <Button
        variant={ButtonVariant.secondary}
        text={busy === "pull" ? "Pulling" : "Sync/Pull"}
        disabled={!hasRemote || busy === "pull"}
        onClick={guarded(() => void pull())}
        dataTestId="git-pull"
        styles={{ root: { padding: "0 8px", height: 30, minWidth: 0, flexShrink: 0 } }}
      />
      <Button
        variant={ButtonVariant.icon2}
        iconProps={{ name: "git-pr", size: 16 }}
        tooltip="Pull Requests"
        ariaLabel="Pull Requests"
        onClick={guarded(() => setDialog({ id: "git-pr", label: "Pull Requests" }))}
      />
      <Button
        variant={ButtonVariant.icon2}
        iconProps={{ name: "git-history", size: 16 }}
        tooltip="Commit History"
        ariaLabel="Commit History"
        onClick={guarded(() => setDialog({ id: "git-history", label: "Commit History" }))}
      />
      <div style={{ flex: 1 }} />
      <Button
        variant={ButtonVariant.action}
        text={cutName(currentBranch || "…", 12)}
        iconProps={{ name: "git-branch" }}
        ariaLabel="Repository Branches"
        styles={{
          root: { minWidth: 0, maxWidth: 120, padding: "0 4px" },
          label: { overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" },
        }}
        dataTestId="git-branch-button"
        onClick={guarded(() => setDialog({ id: "git-branch", label: "Repository Branches" }))}
      />
    </div>
  );
}
