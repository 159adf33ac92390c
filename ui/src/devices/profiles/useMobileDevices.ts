// The state of the profile form's "Mobile Devices:": the device clouds and their devices, the iOS
// catalogue, and the choices a slot or a fallback offers.
import { useEffect, useMemo, useState } from "react";
import { FileType } from "../../core/fileTypes";
import {
  type CloudDevice,
  type DeviceCloudConnection,
  deviceCloudPath,
  listDeviceCloudDevices,
  readDeviceClouds,
} from "../../core/mobile/deviceCloud";
import { checkMobileDependencies } from "../../core/mobile/runner";
import {
  AndroidDeviceModels,
  AndroidVersions,
  type IosModel,
  type IosRuntime,
  androidVersionLabel,
} from "../../core/mobile/vocabulary";
import { DeviceSelection, mobileDevicesOf } from "../../core/runProfileForm";
import type { RunProfile } from "../../core/runProfiles";
import { hostFacts } from "../host";
import { useMobilePreference } from "../projectData";
import { useMobileRunner } from "../runnerPort";
import { useFileOpen, useProject, useProjectFs } from "../../workspace";

/** The iOS models and runtimes the mobile setup check reports; only macOS has them. */
function useIosCatalogue(wanted: boolean): { models: IosModel[]; runtimes: IosRuntime[] } {
  const runner = useMobileRunner();
  const [cat, setCat] = useState<{ models: IosModel[]; runtimes: IosRuntime[] }>({ models: [], runtimes: [] });
  useEffect(() => {
    if (!wanted || !runner) return;
    let live = true;
    void hostFacts().then(async (h) => {
      if (h.platform !== "darwin") return;
      const r = await checkMobileDependencies(runner, "ios");
      if (live && r.success) setCat({ models: r.data.ios?.models ?? [], runtimes: r.data.ios?.runtimes ?? [] });
    });
    return () => {
      live = false;
    };
  }, [wanted, runner]);
  return cat;
}

export type MobileDevicesForm = ReturnType<typeof useMobileDevices>;

export function useMobileDevices(p: RunProfile, onChange: (p: RunProfile) => void) {
  const pfs = useProjectFs();
  const project = useProject();
  const { onFileOpen } = useFileOpen();
  const pref = useMobilePreference();
  const os = p.mobileOs ?? "android";
  const ios = os === "ios";
  const word = ios ? "Simulators" : "Emulators";
  const single = ios ? "Simulator" : "Emulator";
  const md = mobileDevicesOf(p);
  const runs = Math.max(1, p.parallelism ?? 1);
  const [clouds, setClouds] = useState<DeviceCloudConnection[] | undefined>(undefined);
  const [cloudDevices, setCloudDevices] = useState<CloudDevice[]>([]);
  const [cloudError, setCloudError] = useState("");
  const iosCat = useIosCatalogue(ios && md.type !== DeviceSelection.DEVICE_CLOUD);

  useEffect(() => {
    if (pfs && md.type === DeviceSelection.DEVICE_CLOUD)
      void readDeviceClouds(pfs, deviceCloudPath(project.path)).then((r) => setClouds(r.success ? r.data : []));
  }, [pfs, project.path, md.type]);

  const connection = clouds?.find((c) => c.name === md.deviceCloud);
  useEffect(() => {
    setCloudDevices([]);
    setCloudError("");
    if (!pfs || !connection) return;
    let live = true;
    void listDeviceCloudDevices(pfs.env.commands, connection.type, connection.config, os).then((r) => {
      if (!live) return;
      if (r.success) setCloudDevices(r.data);
      else setCloudError(r.error);
    });
    return () => {
      live = false;
    };
  }, [pfs, connection, os]);

  const cloudOptions = useMemo(
    () =>
      cloudDevices.map((d) => ({
        key: d.id,
        text: `${d.name} ${(ios ? d.iosVersion : d.androidVersion) ?? ""}`.trim(),
      })),
    [cloudDevices, ios],
  );
  const setMd = (next: typeof md) => onChange({ ...p, mobileDevices: { ...next } });
  const fallback = md.fallback ?? {};
  const defaultModel = ios ? pref?.ios.defaultSimulator : pref?.android.defaultEmulator;
  const defaultVersion = ios ? pref?.ios.defaultVersion : pref?.android.defaultVersion;
  const modelOptions = ios
    ? iosCat.models.map((m) => ({ key: m.id, text: m.name ?? "iPhone" }))
    : AndroidDeviceModels.map((m) => ({ key: m.id, text: m.name }));
  const versionOptions = ios
    ? iosCat.runtimes.map((r) => ({ key: r.id, text: r.name ?? "iOS" }))
    : AndroidVersions.map((v) => ({ key: v.version, text: androidVersionLabel(v) }));
  const openFile = (path: string, type: FileType, name: string) => onFileOpen({ name, path, type });

  return {
    p,
    onChange,
    project,
    pref,
    os,
    ios,
    word,
    single,
    md,
    runs,
    clouds,
    connection,
    cloudDevices,
    cloudError,
    cloudOptions,
    setMd,
    fallback,
    defaultModel,
    defaultVersion,
    modelOptions,
    versionOptions,
    openFile,
  };
}
