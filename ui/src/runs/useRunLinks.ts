// What the run output's links and names open: a page, a folder, an agent report, a test or a
// file of the project, or the run viewer.
import { useCallback, useContext, useMemo } from "react";
import { fileTypeOfPath } from "../core/fileTypes";
import { lastComponent, parentDir } from "../core/fileSystem";
import type { RunNode } from "../core/runner/markers";
import type { RunLink } from "../core/runner/panel";
import { projectFileAllowed, testFileOfNode } from "../core/runner/runFiles";
import { writeText } from "../platform/clipboard";
import { openPath, openUrl } from "../platform/opener";
import { FileOpenContext, NotificationContext, ProjectContext } from "../workspace";
import { startReportRun } from "./runSession";
import type { useRunEnv } from "./useRunEnv";

type RunEnv = ReturnType<typeof useRunEnv>;

export function useRunLinks(env: RunEnv["env"], latest: RunEnv["run"], setViewing: (link: RunLink) => void) {
  const project = useContext(ProjectContext);
  const { onFileOpen } = useContext(FileOpenContext);
  const { notify } = useContext(NotificationContext);
  const openFile = useCallback(
    (path: string) => {
      if (!projectFileAllowed(path, project.path)) return;
      onFileOpen({ name: lastComponent(path), path, type: fileTypeOfPath(path) });
    },
    [onFileOpen, project.path],
  );
  const actions = useMemo(
    () => ({
      onLink: (link: RunLink) => {
        if (link.action === "openUrl") void openUrl(link.target).catch(() => undefined);
        else if (link.action === "showInFolder") void openPath(parentDir(link.target)).catch(() => undefined);
        else if (link.action === "agentReport")
          void env().then((e) => e && startReportRun(e, latest, { sessionId: link.target, silentMode: false }));
        else setViewing(link);
      },
      onOpenTest: (node: RunNode) => {
        const file = testFileOfNode(node.name, project.path);
        if (file) onFileOpen({ name: lastComponent(file.path), path: file.path, type: file.type });
      },
      onOpenFile: openFile,
      onCopy: (text: string) =>
        void writeText(text).then(
          () => notify({ type: "success", title: "Copied to clipboard" }),
          () => undefined,
        ),
    }),
    [env, latest, notify, onFileOpen, openFile, project.path, setViewing],
  );

  return { openFile, actions };
}
