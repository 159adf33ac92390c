// The Device Manager's state: the mobile preference, the host and what the runner reports of
// the mobile libraries, read again on each reload; the open dialog and the device being worked on.
import { useCallback, useEffect, useState } from "react";
import { checkMobileDependencies } from "../../core/mobile/runner";
import {
  type AndroidEmulator,
  type IosDevice,
  type MobileAppPreference,
  type MobileDependencies,
  dependencyCheckScope,
} from "../../core/mobile/vocabulary";
import { type HostFacts, hostFacts } from "../host";
import { readMobilePreference } from "../projectData";
import { useMobileRunner } from "../runnerPort";
import { useProject, useProjectFs } from "../../workspace";

type Load = { kind: "loading" } | { kind: "error"; text: string } | { kind: "ready"; deps: MobileDependencies };
export type Dialog =
  | { kind: "install"; os: string; presets: string[]; update?: boolean }
  | { kind: "add"; os: string }
  | { kind: "wda" }
  | { kind: "reset" }
  | { kind: "remove"; os: string; emulator: AndroidEmulator | IosDevice };

export function useDeviceManager() {
  const pfs = useProjectFs();
  const project = useProject();
  const runner = useMobileRunner();
  const [pref, setPref] = useState<MobileAppPreference | undefined>(undefined);
  const [host, setHost] = useState<HostFacts | undefined>(undefined);
  const [tab, setTab] = useState("android");
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const [dialog, setDialog] = useState<Dialog | undefined>(undefined);
  const [busy, setBusy] = useState<string | undefined>(undefined);
  const [error, setError] = useState("");
  const [optionsOpen, setOptionsOpen] = useState(false);

  const reload = useCallback(async () => {
    if (!pfs || !runner) return;
    setLoad({ kind: "loading" });
    const [p, h] = await Promise.all([readMobilePreference(pfs, project.path), hostFacts()]);
    setPref(p);
    setHost(h);
    setTab((t) => (p.os.includes(t as "android") ? t : p.os[0]));
    const r = await checkMobileDependencies(runner, dependencyCheckScope(h.platform, p.os));
    setLoad(r.success ? { kind: "ready", deps: r.data } : { kind: "error", text: r.error });
  }, [pfs, runner, project.path]);
  useEffect(() => void reload(), [reload]);

  return {
    runner,
    pref,
    host,
    tab,
    setTab,
    load,
    dialog,
    setDialog,
    busy,
    setBusy,
    error,
    setError,
    optionsOpen,
    setOptionsOpen,
    reload,
  };
}
