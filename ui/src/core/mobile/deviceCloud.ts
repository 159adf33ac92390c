// Device-cloud connections and the four cloud commands, with the two providers' answers mapped
// to one form. Credentials stay in their protected form here: the native side opens them.
import type { Commands } from "../commands";
import { joinPath } from "../fileSystem";
import { ProjectLayout } from "../project";
import { type ProjectFs, errorText } from "../projectFs";
import { type Result, fail, ok } from "../result";
import { isRecord, asScalarText as str } from "../guards";

export const DeviceCloudProvider = { BROWSERSTACK: "BrowserStack", PCLOUDY: "PCloudy" } as const;
export type DeviceCloudProvider = (typeof DeviceCloudProvider)[keyof typeof DeviceCloudProvider];
export const DeviceCloudProviderLabel: Readonly<Record<string, string>> = {
  BrowserStack: "BrowserStack",
  PCloudy: "PCloudy",
};
export const PCLOUDY_DATA_CENTERS = ["India", "Ind-West", "USA", "Singapore", "UAE", "Private"] as const;

export interface DeviceCloudConfig {
  userName: string;
  accessKey: string;
  dataCenter?: string;
  privateUrl?: string;
}

export interface DeviceCloudConnection {
  name: string;
  type: DeviceCloudProvider;
  config: DeviceCloudConfig;
}

export interface CloudApp {
  name: string;
  os: string;
  fileName: string;
  version: string;
  vendorData?: { id: string };
}

export interface CloudDevice {
  id: string;
  name: string;
  androidVersion?: string;
  iosVersion?: string;
}

export const deviceCloudPath = (projectDir: string) => joinPath(projectDir, ProjectLayout.deviceCloudFile);

export async function readDeviceClouds(pfs: ProjectFs, path: string): Promise<Result<DeviceCloudConnection[]>> {
  const r = await pfs.readJsonFile<unknown>(path, undefined, true, true);
  if (!r.success) return r;
  if (!Array.isArray(r.data)) return fail("The device cloud file is not a list");
  return ok(
    r.data.filter(isRecord).map((c) => ({
      name: str(c.name),
      type: c.type === DeviceCloudProvider.PCLOUDY ? DeviceCloudProvider.PCLOUDY : DeviceCloudProvider.BROWSERSTACK,
      config: { userName: "", accessKey: "", ...(isRecord(c.config) ? (c.config as Partial<DeviceCloudConfig>) : {}) },
    })),
  );
}

export async function saveDeviceClouds(
  pfs: ProjectFs,
  path: string,
  list: DeviceCloudConnection[],
): Promise<Result<void>> {
  const w = await pfs.writeJsonFile(list, path, true);
  return w.success ? ok(undefined) : fail(w.error !== undefined ? errorText(w.error) : `Error writing to file ${path}`);
}

export const newConnection = (type: DeviceCloudProvider): DeviceCloudConnection => ({
  name: "",
  type,
  config:
    type === DeviceCloudProvider.PCLOUDY
      ? { userName: "", accessKey: "", dataCenter: "India" }
      : { userName: "", accessKey: "" },
});

export function checkDeviceCloudConfig(provider: string, config: DeviceCloudConfig): Result<void> {
  if (provider !== DeviceCloudProvider.BROWSERSTACK) return ok(undefined);
  if (!config.userName?.trim()) return fail("User Name is Empty!");
  if (!config.accessKey?.trim()) return fail("Access Key is Empty!");
  return ok(undefined);
}

function parseData(data: unknown): unknown {
  if (typeof data !== "string") return data;
  try {
    return JSON.parse(data);
  } catch {
    return undefined;
  }
}

// ---------------------------------------------------------------- mappings

/** BrowserStack's recent apps; the name and OS come from `custom_id` when the query left them open. */
export function mapBrowserStackApps(raw: unknown, os: string, appName: string): CloudApp[] {
  if (!Array.isArray(raw)) return [];
  return raw.filter(isRecord).map((a) => {
    let name = appName;
    let appOs = os;
    if (!os || !appName) {
      const id = str(a.custom_id);
      const at = id.lastIndexOf("__");
      if (at >= 0) {
        name = id.slice(0, at);
        appOs = id.slice(at + 2);
      } else {
        name = id;
        appOs = str(a.app_name).endsWith("ipa") ? "ios" : "android";
      }
    }
    return {
      name: name || "default",
      os: appOs || "android",
      fileName: str(a.app_name),
      version: str(a.app_version),
      vendorData: { id: str(a.app_id) },
    };
  });
}

/** pCloudy's drive files: "<name>__v__<version>.<ext>", else "<name>.<ext>" without a version. */
export function mapPCloudyApps(raw: unknown, os: string, appName: string): CloudApp[] {
  const files = isRecord(raw) && isRecord(raw.result) ? raw.result.files : undefined;
  if (!Array.isArray(files)) return [];
  const out: CloudApp[] = [];
  for (const f of files.filter(isRecord)) {
    const file = str(f.file);
    const fileOs = file.endsWith("ipa") || file.endsWith("app") ? "ios" : "android";
    const marker = file.indexOf("__v__");
    const dot = file.lastIndexOf(".");
    const stem = dot > 0 ? file.slice(0, dot) : file;
    const name = marker >= 0 ? file.slice(0, marker) : stem;
    const version = marker >= 0 ? stem.slice(marker + 5) : "-";
    if (os && fileOs !== os) continue;
    if (appName && name !== appName) continue;
    out.push({ name, os: fileOs, fileName: file, version });
  }
  return out;
}

export function mapBrowserStackDevices(raw: unknown, os: string): CloudDevice[] {
  if (!Array.isArray(raw)) return [];
  const versionKey = os === "ios" ? "iosVersion" : "androidVersion";
  return raw
    .filter((d): d is Record<string, unknown> => isRecord(d) && str(d.os) === os)
    .map((d) => ({
      id: `${str(d.device)}----${str(d.os_version)}`,
      name: str(d.device),
      [versionKey]: str(d.os_version),
    }));
}

export function mapPCloudyDevices(raw: unknown, os: string): CloudDevice[] {
  const models = isRecord(raw) && isRecord(raw.result) ? raw.result.models : undefined;
  if (!Array.isArray(models)) return [];
  const versionKey = os === "ios" ? "iosVersion" : "androidVersion";
  return models
    .filter((m): m is Record<string, unknown> => isRecord(m) && str(m.platform).toLowerCase() === os)
    .map((m) => ({
      id: str(m.full_name),
      name: os === "android" ? `${str(m.manufacturer)} ${str(m.display_name)}` : str(m.display_name),
      [versionKey]: str(m.version),
    }));
}

// ---------------------------------------------------------------- the commands

export async function listDeviceCloudApps(
  commands: Commands,
  provider: string,
  config: DeviceCloudConfig,
  os = "",
  appName = "",
): Promise<Result<CloudApp[]>> {
  const check = checkDeviceCloudConfig(provider, config);
  if (!check.success) return check;
  const r = await commands.call("get_apps_from_device_cloud", {
    mobileOs: os,
    appName,
    cloudProvider: provider,
    config,
  });
  if (!r.success) return r;
  const reply = r.data as { data?: unknown; error?: unknown };
  if (typeof reply.error === "string" && reply.error.trim() !== "") return fail(reply.error);
  const data = parseData(reply.data);
  return ok(
    provider === DeviceCloudProvider.PCLOUDY
      ? mapPCloudyApps(data, os, appName)
      : mapBrowserStackApps(data, os, appName),
  );
}

export async function listDeviceCloudDevices(
  commands: Commands,
  provider: string,
  config: DeviceCloudConfig,
  os: string,
): Promise<Result<CloudDevice[]>> {
  const check = checkDeviceCloudConfig(provider, config);
  if (!check.success) return check;
  const r = await commands.call("get_devices_from_device_cloud", { cloudProvider: provider, config, os });
  if (!r.success) return r;
  const reply = r.data as { data?: unknown; error?: unknown };
  if (typeof reply.error === "string" && reply.error.trim() !== "") return fail(reply.error);
  const data = parseData(reply.data);
  return ok(provider === DeviceCloudProvider.PCLOUDY ? mapPCloudyDevices(data, os) : mapBrowserStackDevices(data, os));
}

export async function uploadAppToDeviceCloud(
  pfs: ProjectFs,
  filePath: string,
  os: string,
  appName: string,
  version: string,
  provider: string,
  config: DeviceCloudConfig,
): Promise<Result<void>> {
  if (!(await pfs.exists(filePath))) return fail(`File ${filePath} not found!`);
  const check = checkDeviceCloudConfig(provider, config);
  if (!check.success) return check;
  const r = await pfs.env.commands.call("upload_app_to_device_cloud", {
    filePath,
    mobileOs: os,
    appName,
    appVersion: version,
    cloudProvider: provider,
    config,
  });
  if (!r.success) return r;
  return typeof r.data === "string" && r.data.trim() !== "" ? fail(r.data) : ok(undefined);
}

export async function deleteDeviceCloudApp(
  commands: Commands,
  provider: string,
  config: DeviceCloudConfig,
  app: CloudApp,
): Promise<Result<void>> {
  const r = await commands.call("delete_app_in_device_cloud", { cloudProvider: provider, config, mobileApp: app });
  if (!r.success) return r;
  return typeof r.data === "string" && r.data.trim() !== "" ? fail(r.data) : ok(undefined);
}

/** The versions offered for an app: the cloud apps of that OS and name. */
export const cloudVersionsOf = (apps: readonly CloudApp[], os: string, name: string): string[] => [
  ...new Set(apps.filter((a) => a.os === os && a.name === name).map((a) => a.version)),
];
