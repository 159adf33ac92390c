import { joinPath, lastComponent, parentDir, relativePath } from "./fileSystem";
import type { FileEntry } from "./fileTypes";
import { ReservedNames, splitAtFirstDot } from "./names";
import { type ProjectFs, type WriteResult, errorText } from "./projectFs";
import type { Step } from "./steps";
import type { BreakpointStore } from "./testCase";
import { isRecord } from "./guards";

export type Theme = "dark" | "light";

export interface BehaviourTracking {
  firstTime: boolean;
  runTooltipShown: boolean;
  firstTimeRecording: boolean;
}

export type ExpandPreferences = Record<string, Record<string, string[]>>;

export interface ProjectSessionPreferences {
  lastActiveFile?: FileEntry;
  openFiles?: FileEntry[];
  environment?: string;
  tabPreferences?: Record<string, unknown>;
  appPaths?: Record<string, unknown>;
  activeNavTab?: string;
  expandPreferences?: ExpandPreferences;
}

export interface UserPreferences extends ProjectSessionPreferences {
  theme: Theme;
  lastOpenProject: string;
  projects: string[];
  zoomLevel?: number;
  hideLoginInstructions?: boolean;
  disableHealthCheck: boolean;
  disableTrackEvents: boolean;
  behaviourTracking: BehaviourTracking;
}

export const defaultUserPreferences = (): UserPreferences => ({
  theme: "dark",
  lastOpenProject: "",
  projects: [],
  disableHealthCheck: false,
  disableTrackEvents: false,
  behaviourTracking: { firstTime: true, runTooltipShown: false, firstTimeRecording: true },
});

const USER_MEMBERS = [
  "theme",
  "lastOpenProject",
  "projects",
  "zoomLevel",
  "hideLoginInstructions",
  "disableHealthCheck",
  "disableTrackEvents",
  "behaviourTracking",
] as const;
const SESSION_MEMBERS = [
  "lastActiveFile",
  "openFiles",
  "environment",
  "tabPreferences",
  "appPaths",
  "activeNavTab",
  "expandPreferences",
] as const;

function pick(record: object, keys: readonly string[]): Record<string, unknown> {
  const src = record as Record<string, unknown>;
  const out: Record<string, unknown> = {};
  for (const k of keys) if (src[k] !== undefined) out[k] = src[k];
  return out;
}

export interface EditorPreferences {
  alwaysCollapseCodeblocks?: boolean;
  showBreadCrumbs?: boolean;
}

export interface TestExecutionPreferences {
  slowDown?: number;
  keepBrowserOpen?: boolean;
  keepMobileAppOpen?: boolean;
  preserveReports?: boolean;
  collectAutohealData?: boolean;
}

/** The user's preference files in the application data directory. */
export class PreferenceStore implements BreakpointStore {
  constructor(readonly pfs: ProjectFs) {}

  get dir(): string {
    return joinPath(this.pfs.env.appDataDir, ".preferences");
  }
  get userFile(): string {
    return joinPath(this.dir, "user.preference");
  }
  sessionFile(projectPath: string): string {
    return joinPath(this.dir, projectPath.replaceAll("/", "_").replaceAll("\\", "_") + ".preference");
  }

  async readUserPreferences(): Promise<UserPreferences> {
    const file = this.userFile;
    if (!(await this.pfs.exists(file))) {
      const defaults = defaultUserPreferences();
      await this.pfs.writeJsonFile(defaults, file, true);
      return defaults;
    }
    const text = await this.pfs.readText(file);
    let parsed: unknown;
    try {
      parsed = JSON.parse(text.success ? text.data : "");
    } catch {
      parsed = undefined;
    }
    if (!isRecord(parsed)) {
      // Keep the broken file for the user before starting again from the defaults.
      if (text.success) await this.pfs.writeText(file + ".bak", text.data);
      const defaults = defaultUserPreferences();
      await this.pfs.writeJsonFile(defaults, file, true);
      return defaults;
    }
    const prefs = { ...defaultUserPreferences(), ...parsed } as UserPreferences;
    if (prefs.lastOpenProject) {
      const session = await this.pfs.readJsonFile<ProjectSessionPreferences>(
        this.sessionFile(prefs.lastOpenProject),
        undefined,
        true,
      );
      if (session.success && isRecord(session.data)) Object.assign(prefs, session.data);
    }
    return prefs;
  }

  async writeUserPreferences(
    record: UserPreferences,
    reload: boolean,
  ): Promise<{ success: true; data: UserPreferences } | WriteResult> {
    const written = await this.pfs.writeJsonFile(pick(record, USER_MEMBERS), this.userFile, true);
    if (!written.success) return written;
    if (record.lastOpenProject) {
      const session = this.sessionFile(record.lastOpenProject);
      if (reload) {
        if (!(await this.pfs.exists(session))) await this.pfs.writeJsonFile({}, session, true);
      } else {
        const s = await this.pfs.writeJsonFile(pick(record, SESSION_MEMBERS), session, true);
        if (!s.success) return s;
      }
    }
    return { success: true, data: reload ? await this.readUserPreferences() : record };
  }

  async readEditorPreferences(): Promise<EditorPreferences> {
    const r = await this.pfs.readJsonFile<EditorPreferences>(joinPath(this.dir, "editor.preference"), undefined, true);
    return r.success && isRecord(r.data) ? r.data : {};
  }
  writeEditorPreferences(prefs: EditorPreferences): Promise<WriteResult> {
    return this.pfs.writeJsonFile(prefs, joinPath(this.dir, "editor.preference"), true);
  }
  async readTestExecutionPreferences(): Promise<TestExecutionPreferences> {
    const r = await this.pfs.readJsonFile<TestExecutionPreferences>(
      joinPath(this.dir, "test-execution.preference"),
      undefined,
      true,
    );
    return r.success && isRecord(r.data) ? r.data : {};
  }
  writeTestExecutionPreferences(prefs: TestExecutionPreferences): Promise<WriteResult> {
    const value = { ...prefs };
    if (value.slowDown === undefined || value.slowDown === null || value.slowDown < 0) value.slowDown = 0;
    return this.pfs.writeJsonFile(value, joinPath(this.dir, "test-execution.preference"), true);
  }

  /**
   * The file of a test file's (or page function's) breakpoints: the file path goes below
   * `breakpoints/` as relative segments, so it can never name the test file itself.
   */
  breakpointFile(filePath: string, functionName?: string): string {
    const segments = filePath
      .replaceAll("\\", "/")
      .replaceAll(":", "_")
      .split("/")
      .filter((s) => s !== "" && s !== "." && s !== "..");
    const name = functionName ? `.fn__${functionName}` : "";
    return joinPath(this.dir, "breakpoints", ...segments) + name;
  }

  async saveBreakpoints(filePath: string, steps: readonly Step[], functionName?: string): Promise<void> {
    const file = this.breakpointFile(filePath, functionName);
    const numbers = steps.filter((s) => s.breakpoint && s.index !== undefined).map((s) => s.index as number);
    if (numbers.length === 0) {
      if (await this.pfs.exists(file)) await this.pfs.deletePath({ path: file });
      return;
    }
    await this.pfs.writeJsonFile(numbers, file, true);
  }

  async applyBreakpoints(filePath: string, steps: Step[], functionName?: string): Promise<void> {
    const file = this.breakpointFile(filePath, functionName);
    if (!(await this.pfs.exists(file))) return;
    const r = await this.pfs.readJsonFile<unknown>(file, undefined, false, true);
    if (!r.success || !Array.isArray(r.data)) return;
    const listed = new Set(r.data as unknown[]);
    for (const s of steps) if (s.index !== undefined && listed.has(s.index)) s.breakpoint = true;
  }
}

export function setTabPreference(
  record: ProjectSessionPreferences,
  filePath: string,
  value: unknown,
): ProjectSessionPreferences {
  record.tabPreferences = { ...(record.tabPreferences ?? {}), [filePath]: value };
  return record;
}
export const tabPreferenceOf = (record: ProjectSessionPreferences, filePath: string): unknown =>
  record.tabPreferences?.[filePath];

export function setExpandPreference(
  record: ProjectSessionPreferences,
  explorerId: string,
  path: string,
  treeId = "default",
  limit?: number,
): ProjectSessionPreferences {
  const all = (record.expandPreferences ??= {});
  const explorer = (all[explorerId] ??= {});
  const list = (explorer[treeId] ??= []);
  if (!list.includes(path)) list.push(path);
  if (limit !== undefined) while (list.length > limit) list.shift();
  return record;
}

export function clearExpandPreference(
  record: ProjectSessionPreferences,
  explorerId: string,
  path: string,
  treeId = "default",
): ProjectSessionPreferences {
  const list = record.expandPreferences?.[explorerId]?.[treeId];
  if (list) record.expandPreferences![explorerId][treeId] = list.filter((p) => p !== path);
  return record;
}

export function expandPreferencesOf(
  record: ProjectSessionPreferences,
  explorerId: string,
): Record<string, string[]> | [] {
  return record.expandPreferences?.[explorerId] ?? [];
}

// ---------------------------------------------------------------- generated tests of features

export interface CachedTest {
  type?: string;
  [key: string]: unknown;
}

export class TestCaseCache {
  constructor(readonly pfs: ProjectFs) {}

  get root(): string {
    return joinPath(this.pfs.env.appDataDir, ".cache_data");
  }

  folderOf(projectDir: string, featurePath: string, projectId: string): string {
    const rel = (relativePath(featurePath, projectDir) ?? featurePath)
      .replace(".feature.vqmx", "")
      .replace("feature", "");
    return joinPath(this.root, projectId, "test_cases", rel);
  }

  async readCachedTests(
    projectDir: string,
    featurePath: string,
    projectId: string,
    automationTypes: readonly string[],
  ): Promise<CachedTest[]> {
    const folder = this.folderOf(projectDir, featurePath, projectId);
    if (!(await this.pfs.exists(folder))) return [];
    const out: CachedTest[] = [];
    for (const entry of await this.pfs.fs.readDir(folder, false)) {
      if (entry.isDir || !entry.name.endsWith(".json")) continue;
      const r = await this.pfs.readJsonFile<{ data?: CachedTest[] }>(entry.path);
      if (r.success && Array.isArray(r.data?.data)) out.push(...r.data.data);
    }
    return out.filter((t) => automationTypes.includes(t.type ?? "web"));
  }

  async findCachedRequest(requestId: string, projectId: string): Promise<{ path: string; data: unknown } | undefined> {
    const dir = joinPath(this.root, projectId);
    if (!(await this.pfs.exists(dir))) return undefined;
    const hit = (await this.pfs.fs.readDir(dir, true)).find((e) => !e.isDir && e.name === `${requestId}.json`);
    if (!hit) return undefined;
    const r = await this.pfs.readJsonFile(hit.path);
    return r.success ? { path: hit.path, data: r.data } : undefined;
  }
}

// ---------------------------------------------------------------- feature attachments

function featureStem(featurePath: string): string {
  return splitAtFirstDot(lastComponent(featurePath))[0];
}
export const attachmentsFolder = (featurePath: string) =>
  joinPath(parentDir(featurePath), ReservedNames.ATTACHMENTS_PREFIX + featureStem(featurePath));
export const imagesFolder = (featurePath: string) =>
  joinPath(parentDir(featurePath), ReservedNames.IMAGES_PREFIX + featureStem(featurePath));

export async function copyAttachments(
  pfs: ProjectFs,
  featurePath: string,
  filePaths: readonly string[],
): Promise<string[]> {
  const folder = attachmentsFolder(featurePath);
  await pfs.ensureDir(folder);
  const names: string[] = [];
  for (const source of filePaths) {
    const name = lastComponent(source);
    const dot = name.lastIndexOf(".");
    const stem = dot > 0 ? name.slice(0, dot) : name;
    const ext = dot > 0 ? name.slice(dot) : "";
    let target = name;
    for (let n = 1; await pfs.exists(joinPath(folder, target)); n++) target = `${stem}-${n}${ext}`;
    await pfs.fs.copyFile(source, joinPath(folder, target));
    names.push(target);
  }
  return names;
}

export async function attachmentPath(pfs: ProjectFs, featurePath: string, name: string): Promise<string> {
  const inAttachments = joinPath(attachmentsFolder(featurePath), name);
  return (await pfs.exists(inAttachments)) ? inAttachments : joinPath(imagesFolder(featurePath), name);
}

export function extractBase64Images(html: string): string[] {
  const out: string[] = [];
  for (const tag of html.matchAll(/<img\b[^>]*>/gi)) {
    const src = /\bsrc\s*=\s*("([^"]*)"|'([^']*)')/i.exec(tag[0]);
    const value = src ? (src[2] ?? src[3] ?? "") : "";
    const m = /^data:image\/[^;,]*;base64,(.*)$/s.exec(value);
    if (m) out.push(m[1]);
  }
  return out;
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

export interface ImageLink {
  link: string;
  payload?: { parentId: string; imageId: string };
  connectionId?: string;
}

export interface ImageSources {
  imageToBase64(url: string): Promise<string | undefined>;
  figmaImageUrl(
    payload: { parentId: string; imageId: string },
    connectionId: string | undefined,
  ): Promise<string | undefined>;
}

export async function collectImagesAsBase64(
  pfs: ProjectFs,
  featurePath: string,
  links: readonly ImageLink[],
  allowFigma: boolean,
  sources: ImageSources,
): Promise<{ images: string[]; links: ImageLink[]; errors: string[] }> {
  const images: string[] = [];
  const errors: string[] = [];
  const updated: ImageLink[] = [];
  for (const original of links) {
    let link = original;
    if (link.link.startsWith("http")) {
      try {
        let image = await sources.imageToBase64(link.link);
        const payload = link.payload;
        if (!image && allowFigma && payload) {
          try {
            const url = await sources.figmaImageUrl(payload, link.connectionId);
            image = url ? await sources.imageToBase64(url) : undefined;
            if (image && url) link = { ...link, link: url };
            else errors.push(`Error reading Figma screen for image ID: ${payload.imageId}`);
          } catch (e) {
            errors.push(`Error reading Figma screen for image ID: ${payload.imageId} - ${errorText(e)}`);
          }
        }
        if (image) images.push(image);
        else if (!(allowFigma && link.payload)) errors.push(`Error reading URL: ${link.link}`);
      } catch (e) {
        errors.push(`Error occurred while processing image URL: ${link.link} — ${errorText(e)}`);
      }
    } else {
      const path = await attachmentPath(pfs, featurePath, link.link);
      try {
        images.push(bytesToBase64(await pfs.fs.readFile(path)));
      } catch (e) {
        errors.push(`Failed to process local image at path: ${path} — ${errorText(e)}`);
      }
    }
    updated.push(link);
  }
  return { images, links: updated, errors };
}
