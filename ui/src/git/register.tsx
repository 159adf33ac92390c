// Hands the git screens to the workspace's slots. The panel, diff view and dialogs load on first use.
import { Suspense, lazy } from "react";
import type { GitStatusEntry } from "../core/git";
import { Spinner } from "../kit";
import { fillSlots } from "../workspace/slots";
import { GitProvider } from "./GitContext";
import type { GitDiffFile } from "./GitDiffView";

const GitPanel = lazy(() => import("./GitPanel"));
const GitDiffView = lazy(() => import("./GitDiffView"));
const GitItemDialogContent = lazy(() => import("./GitDialogs").then((m) => ({ default: m.GitItemDialogContent })));
const ConflictSides = lazy(() => import("./GitDiffView").then((m) => ({ default: m.ConflictSides })));

const loading = <Spinner />;

fillSlots({
  GitProvider: ({ children }) => <GitProvider>{children}</GitProvider>,
  GitPanel: () => (
    <Suspense fallback={loading}>
      <GitPanel />
    </Suspense>
  ),
  GitDiffView: ({ file }) => (
    <Suspense fallback={loading}>
      <GitDiffView file={file as unknown as GitDiffFile} />
    </Suspense>
  ),
  // "git-discard-file" carries the status entry whose changes are discarded.
  GitDialog: ({ id, payload, onClose }) => (
    <Suspense fallback={loading}>
      <GitItemDialogContent id={id} file={payload as GitStatusEntry | undefined} onClose={onClose} />
    </Suspense>
  ),
  ConflictEditor: (props) => (
    <Suspense fallback={loading}>
      <ConflictSides {...props} />
    </Suspense>
  ),
});
