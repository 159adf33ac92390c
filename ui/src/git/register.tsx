// Hands the git screens to the workspace's slots. The panel, diff view and dialogs load on first use.
import { Suspense, lazy } from "react";
import { Spinner } from "../kit";
import { fillSlots } from "../workspace/slots";
import { GitProvider } from "./GitContext";

const GitPanel = lazy(() => import("./GitPanel"));
const GitDiffView = lazy(() => import("./GitDiffView"));
const GitItemDialogContent = lazy(() => import("./GitDialogs").then((m) => ({ default: m.GitItemDialogContent })));
const ConflictSides = lazy(() => import("./GitDiffView").then((m) => ({ default: m.ConflictSides })));

const loading = <Spinner />;

fillSlots({
  GitProvider: ({ children }) => <GitProvider>{children}</GitProvider>,
  GitNavPanel: ({ onFileOpen }) => (
    <Suspense fallback={loading}>
      <GitPanel onFileOpen={onFileOpen} />
    </Suspense>
  ),
  GitDiffView: ({ file }) => (
    <Suspense fallback={loading}>
      <GitDiffView file={file} />
    </Suspense>
  ),
  GitItemDialog: ({ id, file, onClose }) => (
    <Suspense fallback={loading}>
      <GitItemDialogContent id={id} file={file as never} onClose={onClose} />
    </Suspense>
  ),
  ConflictEditor: (props) => (
    <Suspense fallback={loading}>
      <ConflictSides {...props} />
    </Suspense>
  ),
});
