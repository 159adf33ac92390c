import { asRecord as record } from "../guards";
// The mobile words every screen shares: the OS list, Android versions and device models, the
// iOS defaults, the runner's dependency report and the project's `mobile-app` preference.

export const MobileOs = { ANDROID: "android", IOS: "ios" } as const;
export type MobileOs = (typeof MobileOs)[keyof typeof MobileOs];
export const MobileOsList: readonly MobileOs[] = [MobileOs.ANDROID, MobileOs.IOS];
export const MobileOsLabel: Readonly<Record<string, string>> = { android: "Android", ios: "iOS" };

export const DefaultAndroidVersion = "14";
export const DefaultAndroidDevice = "pixel_7";
export const IosDefaults = {
  simulator: "com.apple.CoreSimulator.SimDeviceType.iPhone-16-Pro",
  runtime: "com.apple.CoreSimulator.SimRuntime.iOS-18-1",
} as const;

export interface AndroidVersion {
  version: string;
  sdkVersion: number;
  codeName: string;
  beta?: boolean;
}

/** In the order they are offered: newest first. */
export const AndroidVersions: readonly AndroidVersion[] = [
  { version: "16", sdkVersion: 36, codeName: "Baklava", beta: true },
  { version: "15", sdkVersion: 35, codeName: "Vanilla Ice Cream" },
  { version: "14", sdkVersion: 34, codeName: "Upside Down Cake" },
  { version: "13", sdkVersion: 33, codeName: "Tiramisu" },
  { version: "12L", sdkVersion: 32, codeName: "Snow Cone" },
  { version: "12", sdkVersion: 31, codeName: "Snow Cone" },
  { version: "11", sdkVersion: 30, codeName: "Red Velvet Cake" },
];

export const androidVersionOf = (version: string | undefined) => AndroidVersions.find((v) => v.version === version);
export const androidVersionOfSdk = (sdk: unknown) => AndroidVersions.find((v) => v.sdkVersion === Number(sdk));

/** "14 (Upside Down Cake)", "16 (Baklava) BETA". */
export const androidVersionLabel = (v: AndroidVersion): string =>
  `${v.version} (${v.codeName})${v.beta ? " BETA" : ""}`;

/** The versions whose SDK is at least that of `minVersion` (all when it is unknown). */
export function androidVersionsFrom(minVersion: string | undefined): AndroidVersion[] {
  const min = androidVersionOf(minVersion)?.sdkVersion ?? 0;
  return AndroidVersions.filter((v) => v.sdkVersion >= min);
}

export interface AndroidDeviceModel {
  id: string;
  name: string;
  deviceType: "phone" | "tab";
}

const phone = (id: string, name: string): AndroidDeviceModel => ({ id, name, deviceType: "phone" });
export const AndroidDeviceModels: readonly AndroidDeviceModel[] = [
  phone("pixel_5", "Pixel 5"),
  phone("pixel_6", "Pixel 6"),
  phone("pixel_6_pro", "Pixel 6 Pro"),
  phone("pixel_6a", "Pixel 6a"),
  phone("pixel_7", "Pixel 7"),
  phone("pixel_7_pro", "Pixel 7 Pro"),
  phone("pixel_7_a", "Pixel 7a"),
  phone("pixel_8", "Pixel 8"),
  phone("pixel_8_pro", "Pixel 8 Pro"),
  phone("pixel_8a", "Pixel 8a"),
  phone("pixel_9", "Pixel 9"),
  phone("pixel_9_pro", "Pixel 9 Pro"),
  phone("pixel_9_pro_fold", "Pixel 9 Pro Fold"),
  phone("pixel_9_pro_xl", "Pixel 9 Pro XL"),
  { id: "pixel_tablet", name: "Pixel Tablet", deviceType: "tab" },
];
export const androidModelName = (id: unknown): string =>
  AndroidDeviceModels.find((m) => m.id === id)?.name ?? (typeof id === "string" && id !== "" ? id : "unknown");

// ---------------------------------------------------------------- the runner's report

export interface AndroidEmulator {
  name: string;
  sdk_version?: string | number;
  device_name?: string;
  running?: boolean;
}
export interface AndroidDevice {
  name?: string;
  id?: string;
  emulator?: boolean;
  authorised?: boolean;
  sdk_version?: string | number;
}
export interface IosRuntime {
  id: string;
  name?: string;
  version?: string;
}
export interface IosModel {
  id: string;
  name?: string;
}
export interface IosDevice {
  name?: string;
  id?: string;
  simulator?: boolean;
  os_version?: string;
  running?: boolean;
  model_name?: string;
}

export interface MobileDependencies {
  appium?: boolean;
  java?: boolean;
  appium_drivers?: { android?: boolean; ios?: boolean };
  android?: {
    sdk?: { sdkmanager?: "ok" | "update"; android?: (string | number)[] };
    emulators?: AndroidEmulator[];
    devices?: AndroidDevice[];
  };
  ios?: {
    xcode?: { xcode?: boolean; license?: boolean };
    runtimes?: IosRuntime[];
    models?: IosModel[];
    devices?: IosDevice[];
  };
}

/** "ok", "update" or "missing": the SDK manager counts only with Java. */
export function androidToolStatus(deps: MobileDependencies): "ok" | "update" | "missing" {
  if (!deps.java) return "missing";
  const s = deps.android?.sdk?.sdkmanager;
  return s === "ok" || s === "update" ? s : "missing";
}

export const installedAndroidSdks = (deps: MobileDependencies): number[] =>
  (deps.android?.sdk?.android ?? []).map(Number).filter((n) => Number.isFinite(n));

// ---------------------------------------------------------------- the project's preference

export interface MobileAppPreference {
  os: MobileOs[];
  android: { minVersion: string; defaultVersion: string; defaultEmulator: string };
  ios: { defaultVersion: string; defaultSimulator: string };
  resetData: boolean;
  capabilities: { name: string; type: string; value: string }[];
}

const text = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);

/** The stored preference with every default filled in; an unknown OS is dropped. */
export function mobileAppPreference(raw: unknown): MobileAppPreference {
  const r = record(raw);
  const os = Array.isArray(r.os) ? MobileOsList.filter((o) => (r.os as unknown[]).includes(o)) : [];
  const a = record(r.android);
  const i = record(r.ios);
  return {
    os: os.length > 0 ? os : [...MobileOsList],
    android: {
      minVersion: text(a.minVersion) ?? "11",
      defaultVersion: text(a.defaultVersion) ?? DefaultAndroidVersion,
      defaultEmulator: text(a.defaultEmulator) ?? DefaultAndroidDevice,
    },
    ios: {
      defaultVersion: text(i.defaultVersion) ?? IosDefaults.runtime,
      defaultSimulator: text(i.defaultSimulator) ?? IosDefaults.simulator,
    },
    resetData: record(r.executionConfig).resetData !== false,
    capabilities: (Array.isArray(r.capabilities) ? r.capabilities : []).map((c) => {
      const e = record(c);
      return { name: String(e.name ?? ""), type: "text", value: String(e.value ?? "") };
    }),
  };
}

/** The OS the given list allows, else the preference's, else both. */
export function allowedOsOf(given: readonly string[] | undefined, pref: MobileAppPreference): MobileOs[] {
  const g = (given ?? []).filter((o): o is MobileOs => (MobileOsList as readonly string[]).includes(o));
  return g.length > 0 ? g : pref.os;
}

/**
 * What the Device Manager asks the runner to check. Only macOS can drive iOS, so elsewhere
 * the scope is Android when it is allowed and nothing otherwise.
 */
export function dependencyCheckScope(host: string, allowed: readonly string[]): "android" | "ios" | "all" | "none" {
  if (host === "darwin") return allowed.length === 1 ? (allowed[0] as "android" | "ios") : "all";
  return allowed.includes(MobileOs.ANDROID) ? "android" : "none";
}

// ---------------------------------------------------------------- ports

export const MOBILE_PORTS: readonly number[] = Array.from({ length: 10 }, (_, i) => 4723 + i);

export function splitMobilePorts(busy: readonly number[]): { free: number[]; busy: number[] } {
  const set = new Set(busy.map(Number));
  return { free: MOBILE_PORTS.filter((p) => !set.has(p)), busy: MOBILE_PORTS.filter((p) => set.has(p)) };
}

/** The choices of the project's mobile settings: Android from the tables, iOS as the setup check reports it. */
export function mobileChoicesOf(report: MobileDependencies | undefined): {
  androidVersions: { key: string; text: string }[];
  androidModels: { key: string; text: string }[];
  iosRuntimes: { key: string; text: string }[];
  iosModels: { key: string; text: string }[];
} {
  const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
  const named = (items: { id?: unknown; name?: unknown }[], unknown: string) =>
    items
      .filter((i) => typeof i?.id === "string" && i.id !== "")
      .map((i) => ({ key: i.id as string, text: typeof i.name === "string" && i.name !== "" ? i.name : unknown }));
  return {
    androidVersions: AndroidVersions.map((v) => ({ key: v.version, text: androidVersionLabel(v) })),
    androidModels: AndroidDeviceModels.map((m) => ({ key: m.id, text: m.name })),
    iosRuntimes: named(list(report?.ios?.runtimes), "iOS"),
    iosModels: named(list(report?.ios?.models), "iPhone"),
  };
}
