// Hands the git screens to the workspace's slots. The panel, diff view and dialogs load on first use.
import { Suspense, lazy } from "react";
import type { GitStatusEntry } from "../core/git";
import { Spinner } from "../kit";
import { fillSlots } from "../workspace/slots";
import type { GitDiffFile } from "./GitDiffView";

// The provider too: nothing of git belongs in the start chunk; it loads when a project opens.
const GitProvider = lazy(() => import("./GitContext").then((m) => ({ default: m.GitProvider })));
const GitPanel = lazy(() => import("./GitPanel"));
const GitDiffView = lazy(() => import("./GitDiffView"));
const MergeConflictOffer = lazy(() => import("./MergeConflictOffer"));
const GitItemDialogContent = lazy(() => import("./GitDialogs").then((m) => ({ default: m.GitItemDialogContent })));

const loading = <Spinner />;

fillSlots({
  GitProvider: ({ children }) => (
    <Suspense fallback={null}>
      <GitProvider>{children}</GitProvider>
    </Suspense>
  ),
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
  MergeConflictOffer: ({ path }) => (
    <Suspense fallback={null}>
      <MergeConflictOffer path={path} />
    </Suspense>
  ),
  // "git-discard-file" carries the status entry whose changes are discarded.
  GitDialog: ({ id, payload, onClose }) => (
    <Suspense fallback={loading}>
      <GitItemDialogContent id={id} file={payload as GitStatusEntry | undefined} onClose={onClose} />
    </Suspense>
  ),
});
