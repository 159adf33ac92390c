// The change rules of the run-profile form: each turns a profile into the next one, so the
// form stays a thin view and the rules are tested on their own.
import { deepEqual } from "./deepEqual";
import { ExecutionLocation, type RunProfile } from "./runProfiles";

export const DeviceSelection = {
  ANY: "ANY",
  SELECTED_DEVICES: "SELECTED_DEVICES",
  DEVICE_CLOUD: "DEVICE_CLOUD",
} as const;
export type DeviceSelection = (typeof DeviceSelection)[keyof typeof DeviceSelection];

export const deviceSelectionLabels = (os: string): { key: DeviceSelection; label: string }[] => {
  const word = os === "ios" ? "Simulators" : "Emulators";
  return [
    { key: DeviceSelection.ANY, label: `Any available Devices / ${word}` },
    { key: DeviceSelection.SELECTED_DEVICES, label: `Selected Devices / ${word}` },
    { key: DeviceSelection.DEVICE_CLOUD, label: "Device Cloud" },
  ];
};

export const OsKind = { LOCAL: "LOCAL", WINDOWS: "WINDOWS", MAC: "MAC", UBUNTU: "UBUNTU" } as const;
export const CLOUD_OS: readonly string[] = [OsKind.WINDOWS, OsKind.MAC, OsKind.UBUNTU];
export const Browser = {
  CHROME: "CHROME",
  EDGE: "EDGE",
  SAFARI: "SAFARI",
  FIREFOX: "FIREFOX",
  CHROMIUM: "CHROMIUM",
  PLAYWRIGHT_EMULATOR: "PLAYWRIGHT_EMULATOR",
} as const;
export const ALL_BROWSERS: readonly string[] = Object.values(Browser);
export const AGENT_BROWSERS: readonly string[] = [Browser.CHROMIUM, Browser.CHROME, Browser.EDGE];

export const DEFAULT_TIMEOUTS = { testTimeout: 600, actionTimeout: 30, urlLoadTimeout: 30 } as const;

const EMULATED = [
  "Galaxy Note 3",
  "Galaxy Note II",
  "Galaxy S III",
  "Galaxy S5",
  "Galaxy S8",
  "Galaxy S9+",
  "Galaxy Tab S4",
  "iPad (gen 5)",
  "iPad (gen 6)",
  "iPad (gen 7)",
  "iPad Mini",
  "iPad Pro 11",
  "iPhone 6",
  "iPhone 6 Plus",
  "iPhone 7",
  "iPhone 7 Plus",
  "iPhone 8",
  "iPhone 8 Plus",
  "iPhone SE",
  "iPhone X",
  "iPhone XR",
  "iPhone 11",
  "iPhone 11 Pro",
  "iPhone 11 Pro Max",
  "iPhone 12",
  "iPhone 12 Pro",
  "iPhone 12 Pro Max",
  "iPhone 12 Mini",
  "iPhone 13",
  "iPhone 13 Pro",
  "iPhone 13 Pro Max",
  "iPhone 13 Mini",
  "iPhone 14",
  "iPhone 14 Plus",
  "iPhone 14 Pro",
  "iPhone 14 Pro Max",
  "iPhone 15",
  "iPhone 15 Plus",
  "iPhone 15 Pro",
  "iPhone 15 Pro Max",
  "Kindle Fire HDX",
  "LG Optimus L70",
  "Microsoft Lumia 550",
  "Microsoft Lumia 950",
  "Nexus 10",
  "Nexus 4",
  "Nexus 5",
  "Nexus 5X",
  "Nexus 6",
  "Nexus 6P",
  "Nexus 7",
  "Nokia Lumia 520",
  "Nokia N9",
  "Pixel 2",
  "Pixel 2 XL",
  "Pixel 3",
  "Pixel 4",
  "Pixel 4a (5G)",
  "Pixel 5",
  "Pixel 7",
  "Moto G4",
];
export const EmulatedDevices: readonly string[] = EMULATED.flatMap((d) => [d, `${d} landscape`]);

export interface ViewProfile {
  resolution?: { x: number; y: number };
  device?: string;
}
export interface BrowserProfile {
  browser: string;
  viewProfiles: ViewProfile[];
}
export interface DesktopOsProfile {
  os: string;
  browserProfiles: BrowserProfile[];
}

export interface DeviceSlot {
  name?: string;
  id?: string;
  emulator?: boolean;
  simulator?: boolean;
  device?: string;
  model?: string;
  androidVersion?: string;
  iosVersion?: string;
}

export interface MobileDevices {
  type: DeviceSelection;
  devices?: DeviceSlot[];
  fallback?: { startEmulators?: boolean; createEmulators?: boolean; device?: string; version?: string };
  deviceCloud?: string;
}

export const defaultMobileDevices = (): MobileDevices => ({
  type: DeviceSelection.ANY,
  fallback: { startEmulators: true, createEmulators: true },
});

export const newOsRow = (os: string): DesktopOsProfile => ({
  os,
  browserProfiles: [{ browser: Browser.CHROMIUM, viewProfiles: [{ resolution: { x: 1920, y: 1080 } }] }],
});

export const isCloud = (p: RunProfile) => p.runLocation === ExecutionLocation.CLOUD;
export const mobileDevicesOf = (p: RunProfile): MobileDevices =>
  (p.mobileDevices as MobileDevices | undefined) ?? defaultMobileDevices();

/** The OS rows shown: a local profile without rows has one "LOCAL" row. */
export function osRowsOf(p: RunProfile): DesktopOsProfile[] {
  const rows = Array.isArray(p.desktopOsProfiles) ? (p.desktopOsProfiles as DesktopOsProfile[]) : [];
  if (rows.length === 0 && !isCloud(p)) return [newOsRow(OsKind.LOCAL)];
  return rows;
}

/** The mobile OS set to the first allowed one when it is missing or not allowed. */
export function withAllowedMobileOs(p: RunProfile, allowed: readonly string[]): RunProfile {
  if (p.testType !== "mobile" || allowed.length === 0) return p;
  return p.mobileOs && allowed.includes(p.mobileOs) ? p : { ...p, mobileOs: allowed[0] };
}

/** The edit to keep, or undefined when it changes nothing. */
export function profileChange(current: RunProfile, next: RunProfile, testType: string): RunProfile | undefined {
  const filled = { ...next, testType: next.testType ?? testType };
  return deepEqual(current, filled) ? undefined : filled;
}

export function switchTestType(p: RunProfile, testType: string): RunProfile {
  if (p.testType === testType) return p;
  if (testType === "mobile") return { ...p, testType, parallelism: 1, mobileDevices: { ...defaultMobileDevices() } };
  return { ...p, testType, parallelism: 0 };
}

const resize = (devices: readonly DeviceSlot[] | undefined, n: number): DeviceSlot[] => {
  const list = [...(devices ?? [])].slice(0, n);
  while (list.length < n) list.push({ name: "" });
  return list;
};

export const maxParallelism = (testType: string | undefined) => (testType === "api" ? 500 : 100);

/** The parallel runs, clamped; selected devices follow them one slot per run. */
export function setParallelism(p: RunProfile, value: number): RunProfile {
  const n =
    value === 0 && p.testType !== "mobile"
      ? 0
      : Math.min(Math.max(1, Math.round(value) || 1), maxParallelism(p.testType));
  const md = p.mobileDevices as MobileDevices | undefined;
  if (p.testType === "mobile" && md?.type === DeviceSelection.SELECTED_DEVICES)
    return { ...p, parallelism: n, mobileDevices: { ...md, devices: resize(md.devices, n) } };
  return { ...p, parallelism: n };
}

const runs = (p: RunProfile) => Math.max(1, p.parallelism ?? 1);

export function setDeviceSelection(p: RunProfile, type: DeviceSelection): RunProfile {
  const md = mobileDevicesOf(p);
  if (type === DeviceSelection.SELECTED_DEVICES) {
    const devices = (md.devices ?? []).length > runs(p) ? md.devices!.slice(0, runs(p)) : resize(md.devices, runs(p));
    return { ...p, mobileDevices: { ...md, type, devices } };
  }
  return { ...p, mobileDevices: { ...md, type } };
}

export function setDeviceCloud(p: RunProfile, name: string): RunProfile {
  const md = mobileDevicesOf(p);
  return { ...p, mobileDevices: { ...md, deviceCloud: name, devices: resize([], runs(p)) } };
}

export function setDeviceSlot(p: RunProfile, index: number, slot: DeviceSlot): RunProfile {
  const md = mobileDevicesOf(p);
  const devices = resize(md.devices, Math.max(runs(p), index + 1)).map((d, i) => (i === index ? slot : d));
  return { ...p, mobileDevices: { ...md, devices } };
}

/** The check of one selected-device slot, or undefined when it is fine. */
export function deviceSlotError(slot: DeviceSlot, os: string): string | undefined {
  if (os === "android" && slot.emulator) return slot.name?.trim() ? undefined : "Emulator name is mandatory!";
  return slot.id?.trim() ? undefined : "Device id is mandatory!";
}

// ---------------------------------------------------------------- the browser matrix

export interface MatrixLimits {
  cloud: boolean;
  agent: boolean;
}

export const limitsOf = (p: RunProfile, agent: boolean): MatrixLimits => ({ cloud: isCloud(p), agent });

export const canAddOs = (rows: readonly DesktopOsProfile[], l: MatrixLimits) =>
  l.cloud && rows.filter((r) => CLOUD_OS.includes(r.os)).length < CLOUD_OS.length;

export const unusedOs = (rows: readonly DesktopOsProfile[]) => CLOUD_OS.filter((o) => !rows.some((r) => r.os === o));

export const browsersOffered = (l: MatrixLimits) => (l.agent ? AGENT_BROWSERS : ALL_BROWSERS);

export function canAddBrowser(row: DesktopOsProfile, l: MatrixLimits): boolean {
  const n = row.browserProfiles.length;
  if (n >= browsersOffered(l).length) return false;
  return l.cloud ? n < ALL_BROWSERS.length : n < (l.agent ? 1 : 2);
}

export const canAddView = (b: BrowserProfile, l: MatrixLimits) => l.cloud || b.viewProfiles.length < (l.agent ? 1 : 2);

export function addBrowser(row: DesktopOsProfile, l: MatrixLimits): DesktopOsProfile {
  const next = browsersOffered(l).find((b) => !row.browserProfiles.some((x) => x.browser === b));
  if (!next || !canAddBrowser(row, l)) return row;
  const view: ViewProfile =
    next === Browser.PLAYWRIGHT_EMULATOR ? { device: "" } : { resolution: { x: 1920, y: 1080 } };
  return { ...row, browserProfiles: [...row.browserProfiles, { browser: next, viewProfiles: [view] }] };
}

export function addView(b: BrowserProfile, l: MatrixLimits): BrowserProfile {
  if (!canAddView(b, l)) return b;
  const view: ViewProfile = b.browser === Browser.PLAYWRIGHT_EMULATOR ? { device: "" } : { resolution: { x: 0, y: 0 } };
  return { ...b, viewProfiles: [...b.viewProfiles, view] };
}

/** Switching a browser resets its views to the kind it takes. */
export function setBrowser(b: BrowserProfile, browser: string): BrowserProfile {
  const emu = browser === Browser.PLAYWRIGHT_EMULATOR;
  if (emu === (b.browser === Browser.PLAYWRIGHT_EMULATOR)) return { ...b, browser };
  return { browser, viewProfiles: [emu ? { device: "" } : { resolution: { x: 1920, y: 1080 } }] };
}

/** The number of view profiles of every browser of every OS row that has an OS and a browser. */
export const totalProfiles = (rows: readonly DesktopOsProfile[]) =>
  rows
    .filter((r) => r.os)
    .flatMap((r) => r.browserProfiles)
    .filter((b) => b.browser)
    .reduce((n, b) => n + b.viewProfiles.length, 0);

export const filterEmulatedDevices = (query: string) => {
  const q = query.trim().toLowerCase();
  return q === "" ? EmulatedDevices : EmulatedDevices.filter((d) => d.toLowerCase().includes(q));
};
