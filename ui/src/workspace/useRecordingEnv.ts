// The recording environment of the open workspace, for the screens beside the run screens.
import { useContext, useMemo } from "react";
import { DebugModeContext, ProjectContext, useProjectFs } from "./contexts";
import type { RecordingEnv } from "./recording";
import { slots } from "./slots";

/** The open workspace's recording environment, made on call (none without project files). */
export function useRecordingEnv(): () => Promise<RecordingEnv | undefined> {
  const pfs = useProjectFs();
  const project = useContext(ProjectContext);
  const { debugMode } = useContext(DebugModeContext);
  return useMemo(() => () => slots.recordingEnvOf({ pfs, project, debug: debugMode }), [pfs, project, debugMode]);
}
