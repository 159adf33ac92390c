// The run environment of the open workspace, for callers outside React (the frame's slots).
import type { RunEnv } from "./runSession";

type EnvGetter = () => Promise<RunEnv | undefined>;
let active: EnvGetter | undefined;

/** Registers the workspace's getter; answers the unregistration (a no-op once another took over). */
export function setActiveRunEnv(getter: EnvGetter): () => void {
  active = getter;
  return () => {
    if (active === getter) active = undefined;
  };
}

export const activeRunEnv = async (): Promise<RunEnv | undefined> => active?.();
