// The site status of one environment and the start and stop of its app, shared by the
// environment row and the script editor. Polling after a script ends with the component.
import { useCallback, useEffect, useRef, useState } from "react";
import { useCommands } from "../../../kit";
import { useProject, useProjectFs, useUserPreference } from "../../contexts";
import { slots } from "../../slots";
import { type SiteStatus, checkSiteUrl, waitForSiteUrl } from "../../../kit/siteCheck";

export type SiteState = "checking" | "up" | "down";
export type AppCommand = "start-app" | "stop-app";

export const NO_APP_PATH = "Set App path to run scripts!!";

export interface EnvironmentApp {
  status: SiteState;
  /** The address last checked; empty when the environment has none. */
  address: string;
  /** The stored app folder, when there is one. */
  appPath: string | undefined;
  /** The command running (script or the checks after it). */
  running: AppCommand | undefined;
  message: { type: "error" | "warning"; text: string } | undefined;
  refresh: () => Promise<void>;
  run: (command: AppCommand, before?: () => Promise<unknown>) => Promise<void>;
}

export function useEnvironmentApp(
  environment: string,
  checkVersion = 0,
  waitOptions?: { tries?: number; delayMs?: number },
): EnvironmentApp {
  const pfs = useProjectFs();
  const project = useProject();
  const commands = useCommands();
  const { userPreference } = useUserPreference();
  const [status, setStatus] = useState<SiteState>("checking");
  const [address, setAddress] = useState("");
  const [running, setRunning] = useState<AppCommand | undefined>(undefined);
  const [message, setMessage] = useState<EnvironmentApp["message"]>(undefined);
  const alive = useRef(new AbortController());
  useEffect(() => {
    const controller = new AbortController();
    alive.current = controller;
    return () => controller.abort();
  }, []);

  const stored = userPreference.appPaths?.[environment];
  const appPath = typeof stored === "string" && stored !== "" ? stored : undefined;

  const check = useCallback(async (): Promise<SiteStatus> => {
    if (!pfs) return { up: false, address: "" };
    return checkSiteUrl(pfs, project.path, environment, commands);
  }, [pfs, project.path, environment, commands]);

  const show = (s: SiteStatus) => {
    setAddress(s.address);
    setStatus(s.up ? "up" : "down");
  };

  const refresh = useCallback(async () => {
    setStatus("checking");
    const s = await check();
    if (!alive.current.signal.aborted) show(s);
  }, [check]);

  useEffect(() => {
    void refresh();
  }, [refresh, checkVersion]);

  const run = async (command: AppCommand, before?: () => Promise<unknown>) => {
    if (!appPath) return setMessage({ type: "error", text: NO_APP_PATH });
    const signal = alive.current.signal;
    setRunning(command);
    setMessage(undefined);
    try {
      await before?.();
      let r: { success: boolean; error?: string };
      try {
        r = await slots.runWithEnvironmentApp({ environment, command, appPath });
      } catch (e) {
        r = { success: false, error: e instanceof Error ? e.message : String(e) };
      }
      if (signal.aborted) return;
      if (!r.success) {
        setMessage({ type: "error", text: r.error || "The app script failed." });
        return;
      }
      const wanted = command === "start-app";
      const s = await waitForSiteUrl(check, wanted, { ...waitOptions, signal });
      if (!s || signal.aborted) return;
      show(s);
      if (s.up !== wanted) {
        const where = s.address || "default";
        setMessage({
          type: "warning",
          text: wanted
            ? `The app did not come up: the SITE_URL (${where}) is still not reachable.`
            : `The app did not stop: the SITE_URL (${where}) is still reachable.`,
        });
      }
    } finally {
      if (!signal.aborted) setRunning(undefined);
    }
  };

  return { status, address, appPath, running, message, refresh, run };
}
