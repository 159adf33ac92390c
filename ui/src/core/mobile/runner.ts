// The runner's mobile and diagnosis lines, each as one result record. The runner speaks in
// marked lines; everything after a marker is parsed here without ever throwing, and an answer
// that cannot be read gives the command's own failure text.
import type { RunnerOptions, RunnerSubCommand } from "../runner/commandLines";
import { type Result, fail, ok } from "../result";
import {
  type MobileDependencies,
  androidVersionOf,
  DefaultAndroidDevice,
  DefaultAndroidVersion,
  IosDefaults,
} from "./vocabulary";
import { isRecord } from "../guards";

export interface RunnerOutput {
  code: number | null;
  stdout: string;
  stderr: string;
}

/** How these calls reach the runner: run to the end, or started with its lines streamed. */
export interface MobileRunnerPort {
  execute(name: RunnerSubCommand, options?: RunnerOptions): Promise<Result<RunnerOutput>>;
  /** Runs to the end, handing each standard-output line over as it arrives. */
  stream(name: RunnerSubCommand, options: RunnerOptions, onLine: (line: string) => void): Promise<Result<RunnerOutput>>;
  /** Starts and leaves running; its output goes to the debug log. */
  start(name: RunnerSubCommand, options: RunnerOptions): Promise<Result<void>>;
  debug: boolean;
  appendDebugLog(texts: readonly string[]): void;
}

export const MobileMarkers = {
  DEPENDENCIES: "[[QZP-Mobile-Dependencies]]",
  APP_DETAILS: "[[QZP-Mobile-App-Details]]",
  SETUP: "[[QZP-Mobile-Setup]]",
  WEB_CHECK: "[[QZP-Web-Check]]",
  FREE_PORTS: "[[APPIUM_FREE_PORTS]]",
} as const;

export const MobileFailures = {
  CHECK: "Error getting mobile dependency details",
  SETUP: "Error setting up mobile dependencies",
  APP_DETAILS: "Error getting mobile app details",
  WEB_CHECK: "Error checking web libraries",
  PORTS: "Error checking mobile ports",
} as const;

const lines = (text: string) => text.split(/\r?\n/);

/** The rest of the first line holding the marker. */
export function afterMarker(stdout: string, marker: string): string | undefined {
  for (const line of lines(stdout)) {
    const at = line.indexOf(marker);
    if (at >= 0) return line.slice(at + marker.length);
  }
  return undefined;
}

function parseJson(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

async function run(
  port: MobileRunnerPort,
  name: RunnerSubCommand,
  options: RunnerOptions,
  failure: string,
  onLine?: (line: string) => void,
): Promise<Result<RunnerOutput>> {
  const r = onLine ? await port.stream(name, options, onLine) : await port.execute(name, options);
  if (!r.success) return fail(r.error || failure);
  if (port.debug) port.appendDebugLog([r.data.stdout, r.data.stderr].filter((t) => t !== ""));
  return r;
}

/** The dependency report after its marker; no marker reads as an empty report. */
export function readDependencies(out: RunnerOutput, failure: string): Result<MobileDependencies> {
  const rest = afterMarker(out.stdout, MobileMarkers.DEPENDENCIES);
  if (rest === undefined) return out.code === 0 || out.code === null ? ok({}) : fail(failure);
  const parsed = parseJson(rest.trim());
  return parsed.ok && isRecord(parsed.value) ? ok(parsed.value as MobileDependencies) : fail(failure);
}

export async function checkMobileDependencies(
  port: MobileRunnerPort,
  os: "android" | "ios" | "all" | "none",
): Promise<Result<MobileDependencies>> {
  const r = await run(port, "setup-mobile-check", { os }, MobileFailures.CHECK);
  return r.success ? readDependencies(r.data, MobileFailures.CHECK) : r;
}

export async function setupMobileDependencies(
  port: MobileRunnerPort,
  os: string,
  dependencies: string,
  onLine: (line: string) => void = () => undefined,
): Promise<Result<MobileDependencies>> {
  const r = await run(port, "setup-mobile-setup", { os, dependencies }, MobileFailures.SETUP, onLine);
  return r.success ? readDependencies(r.data, MobileFailures.SETUP) : r;
}

export interface NewEmulator {
  name: string;
  /** Android: an `AndroidVersions` key; iOS: a runtime id. */
  version?: string;
  /** Android: a device model id; iOS: a device type id. */
  model?: string;
}

/** "emulator:<sdk>:<model>:<name>" or "simulator:<runtime>:<model>:<name>". */
export function emulatorArgument(os: string, e: NewEmulator): string {
  if (os === "ios")
    return `simulator:${e.version || IosDefaults.runtime}:${e.model || IosDefaults.simulator}:${e.name}`;
  const sdk = (androidVersionOf(e.version) ?? androidVersionOf(DefaultAndroidVersion))?.sdkVersion;
  return `emulator:${sdk}:${e.model || DefaultAndroidDevice}:${e.name}`;
}

export const createEmulator = (port: MobileRunnerPort, os: string, e: NewEmulator) =>
  setupMobileDependencies(port, os, emulatorArgument(os, e));

/** The setup of Android platforms; without the Android tools everything is installed first. */
export function androidPlatformChoice(
  sdks: readonly number[],
  toolsPresent: boolean,
): { os: string; platforms: string } {
  if (!toolsPresent) return { os: "none", platforms: "all" };
  return { os: "android", platforms: sdks.length > 0 ? `android:${sdks.join(":")}` : "android" };
}

export async function startEmulator(port: MobileRunnerPort, os: string, name: string): Promise<Result<void>> {
  const r = await port.start("start-emulator", { os, name });
  return r.success ? r : fail(r.error || "Error starting the emulator");
}

export async function deleteEmulator(port: MobileRunnerPort, os: string, name: string): Promise<Result<void>> {
  const r = await run(port, "delete-emulator", { os, name }, "Error deleting the emulator");
  return r.success ? ok(undefined) : r;
}

export async function cleanMobileDependencies(port: MobileRunnerPort, os: string): Promise<Result<void>> {
  const r = await run(port, "setup-mobile-clean", { os }, MobileFailures.SETUP);
  return r.success ? ok(undefined) : r;
}

export async function openWdaProject(port: MobileRunnerPort): Promise<Result<void>> {
  const r = await run(port, "open-appium-wda-project", {}, "Error opening the WebDriverAgent project");
  return r.success ? ok(undefined) : r;
}

// ---------------------------------------------------------------- app details

export interface MobileAppDetails {
  package_id?: string;
  activities?: string[];
  bundleId?: string;
}

interface XmlElement {
  name: string;
  attrs: Record<string, string>;
  children: XmlElement[];
}

const ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };
const decode = (s: string) => s.replace(/&(amp|lt|gt|quot|apos);/g, (_, e: string) => ENTITIES[e]);

/** A small, inert reader of element structure and attributes: no entities beyond the five, no DTDs. */
export function parseXmlElements(xml: string): XmlElement | undefined {
  const root: XmlElement = { name: "", attrs: {}, children: [] };
  const stack: XmlElement[] = [root];
  const tag =
    /<!--[\s\S]*?-->|<!\[CDATA\[[\s\S]*?\]\]>|<[?!][^>]*>|<\/\s*([^\s>]+)\s*>|<([^\s/>]+)((?:\s+[^\s=/>]+\s*=\s*(?:"[^"]*"|'[^']*'))*)\s*(\/?)>/g;
  const attr = /([^\s=/>]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;
  for (let m = tag.exec(xml); m; m = tag.exec(xml)) {
    if (m[1] !== undefined) {
      const at = stack.map((e) => e.name).lastIndexOf(m[1]);
      if (at > 0) stack.length = at;
      continue;
    }
    if (m[2] === undefined) continue;
    const el: XmlElement = { name: m[2], attrs: {}, children: [] };
    for (let a = attr.exec(m[3] ?? ""); a; a = attr.exec(m[3] ?? "")) el.attrs[a[1]] = decode(a[2] ?? a[3] ?? "");
    attr.lastIndex = 0;
    stack[stack.length - 1].children.push(el);
    if (m[4] !== "/") stack.push(el);
  }
  return root.children[0];
}

const descendants = function* (el: XmlElement): Generator<XmlElement> {
  for (const c of el.children) {
    yield c;
    yield* descendants(c);
  }
};

/** The package and the launcher activities of an Android manifest. */
export function readAndroidManifest(xml: string): Result<MobileAppDetails> {
  const root = parseXmlElements(xml);
  const pkg = root?.attrs.package;
  if (!root || !pkg) return fail(MobileFailures.APP_DETAILS);
  const activities: string[] = [];
  for (const el of descendants(root)) {
    if (el.name !== "activity") continue;
    const launcher = [...descendants(el)].some(
      (d) =>
        (d.name === "action" && d.attrs["android:name"] === "android.intent.action.MAIN") ||
        (d.name === "category" && d.attrs["android:name"] === "android.intent.category.LAUNCHER"),
    );
    const name = el.attrs["android:name"];
    if (launcher && name) activities.push(name);
  }
  return ok({ package_id: pkg, activities });
}

export async function getMobileAppDetails(
  port: MobileRunnerPort,
  filePath: string,
  os: string,
): Promise<Result<MobileAppDetails>> {
  const r = await run(port, "get-app-details", { filePath, os }, MobileFailures.APP_DETAILS);
  if (!r.success) return r;
  const at = r.data.stdout.indexOf(MobileMarkers.APP_DETAILS);
  if (at < 0) return fail(MobileFailures.APP_DETAILS);
  const rest = r.data.stdout.slice(at + MobileMarkers.APP_DETAILS.length);
  if (os === "ios") {
    const bundleId = lines(rest)[0].trim();
    return bundleId ? ok({ bundleId }) : fail(MobileFailures.APP_DETAILS);
  }
  return readAndroidManifest(rest);
}

// ---------------------------------------------------------------- diagnosis

/** The commands that set up the missing web libraries; empty when all are present. */
export async function checkWebLibraries(port: MobileRunnerPort): Promise<Result<string>> {
  const r = await run(port, "setup-web-check", {}, MobileFailures.WEB_CHECK);
  if (!r.success) return r;
  const at = r.data.stdout.indexOf(MobileMarkers.WEB_CHECK);
  if (at < 0) return r.data.code === 0 ? ok("") : fail(MobileFailures.WEB_CHECK);
  return ok(r.data.stdout.slice(at + MobileMarkers.WEB_CHECK.length).trim());
}

/** The busy mobile ports. */
export async function checkMobilePorts(port: MobileRunnerPort): Promise<Result<number[]>> {
  const r = await run(port, "check-mobile-ports", {}, MobileFailures.PORTS);
  if (!r.success) return r;
  const rest = afterMarker(r.data.stdout, MobileMarkers.FREE_PORTS);
  if (rest === undefined) return fail(MobileFailures.PORTS);
  const parsed = parseJson(rest.trim());
  if (!parsed.ok || !Array.isArray(parsed.value)) return fail(MobileFailures.PORTS);
  return ok(parsed.value.map(Number).filter((n) => Number.isInteger(n)));
}

export async function freeMobilePorts(port: MobileRunnerPort): Promise<Result<void>> {
  const r = await run(port, "freeup-mobile-ports", {}, MobileFailures.PORTS);
  if (!r.success) return r;
  return r.data.code === 0 || r.data.code === null ? ok(undefined) : fail(r.data.stderr.trim() || MobileFailures.PORTS);
}

/** A setup output line for the live tree: the marker removed, or undefined when it has none. */
export function setupLine(line: string): string | undefined {
  const at = line.indexOf(MobileMarkers.SETUP);
  return at < 0 ? undefined : line.slice(0, at) + line.slice(at + MobileMarkers.SETUP.length).replace(/^\s+/, "");
}
