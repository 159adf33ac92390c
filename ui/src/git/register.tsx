// Hands the git screens to the workspace's slots. The panel, diff view and dialogs load on first use.
import { type ReactNode, Suspense, lazy } from "react";
import type { GitStatusEntry } from "../core/git";
import { LoadingScreen, Spinner } from "../kit";
import { loadedOnUse } from "../kit/loadedOnUse";
import { fillSlots } from "../workspace";
import type { GitDiffFile } from "./diffFile";

// The provider too: nothing of git belongs in the start chunk; it loads when a project opens.
// Not React.lazy: the workspace fetches it beside its own modules (see `preload`).
const GitProvider = loadedOnUse<{ children: ReactNode }>(
  () => import("./GitContext").then((m) => ({ default: m.GitProvider })),
  {
    waiting: () => null,
    failed: (message) => <LoadingScreen error={`The workspace could not be loaded: ${message}`} />,
  },
);
const GitPanel = lazy(() => import("./GitPanel"));
const GitDiffView = lazy(() => import("./GitDiffView"));
const MergeConflictOffer = lazy(() => import("./MergeConflictOffer"));
const GitItemDialogContent = lazy(() => import("./GitDialogs").then((m) => ({ default: m.GitItemDialogContent })));

const loading = <Spinner />;

fillSlots({
  GitProvider,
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
