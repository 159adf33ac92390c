// Environments and the constants files that give each named value per environment: reading,
// the lookup, saving one environment's values and the variable names steps use.
import { joinPath, lastComponent } from "./fileSystem";
import { type FileEntry, FileType } from "./fileTypes";
import { ProjectLayout } from "./project";
import type { ProjectFs, WriteResult } from "./projectFs";
import { FILE_NOT_PRESENT, FileWriteError, errorText } from "./projectFs";
import { type Result, fail, ok } from "./result";
import { isRecord } from "./guards";

export const ValueType = { url: "url", text: "text", number: "number", boolean: "boolean", file: "file" } as const;
export type ValueType = (typeof ValueType)[keyof typeof ValueType];

export interface Constant {
  name: string;
  type: string;
  value: string;
}

export interface ConstantGroup {
  environments: string[];
  isDefault: boolean;
  constants: Constant[];
}

export interface EnvironmentRecord {
  name: string;
  isLocal: boolean;
  appScripts: boolean;
}

export interface EnvironmentFile {
  environments: EnvironmentRecord[];
  default?: string;
}

export const DEFAULT_ENVIRONMENT = "default";
export const SITE_URL = "SITE_URL";
export const GLOBAL_DATA = "global-data";
export const CONSTANTS_EXTENSION = ".const.vqmx";
export const SECRETS_EXTENSION = ".secrets.vqmx";

/** The empty value of a type: 0 for number, false for boolean, empty text otherwise. */
export function emptyValueOf(type: string): string {
  if (type === ValueType.number) return "0";
  if (type === ValueType.boolean) return "false";
  return "";
}

export const emptyConstant = (type: string = ValueType.text): Constant => ({
  name: "",
  type,
  value: emptyValueOf(type),
});

export const defaultGroup = (constants: Constant[] = []): ConstantGroup => ({
  environments: [DEFAULT_ENVIRONMENT],
  isDefault: true,
  constants,
});

/** What a new or empty file shows: one default group with one empty constant. */
export const initialGroups = (type: string = ValueType.text): ConstantGroup[] => [defaultGroup([emptyConstant(type)])];

/** The groups of a parsed file; anything that is not a list of groups is refused. */
export function parseGroups(value: unknown): Result<ConstantGroup[]> {
  if (!Array.isArray(value)) return fail("The constants file is not a list of groups");
  const groups: ConstantGroup[] = [];
  for (const g of value) {
    if (!isRecord(g)) return fail("The constants file holds a group that is not an object");
    const constants = Array.isArray(g.constants) ? g.constants.filter(isRecord) : [];
    groups.push({
      ...(g as object),
      environments: Array.isArray(g.environments) ? g.environments.filter((e) => typeof e === "string") : [],
      isDefault: g.isDefault === true,
      constants: constants.map((c) => ({
        ...(c as object),
        name: typeof c.name === "string" ? c.name : "",
        type: typeof c.type === "string" ? c.type : ValueType.text,
        value: c.value === undefined || c.value === null ? "" : String(c.value),
      })),
    });
  }
  return ok(groups);
}

/** The groups shown for a file's text: an empty file gives the initial groups. */
export function groupsOfText(text: string, type: string = ValueType.text): Result<ConstantGroup[]> {
  if (text.trim() === "") return ok(initialGroups(type));
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (e) {
    return fail(errorText(e));
  }
  const parsed = parseGroups(value);
  if (parsed.success && parsed.data.length === 0) return ok(initialGroups(type));
  return parsed;
}

/**
 * The value of a constant for an environment: groups searched from the last to the first; the
 * first that lists the environment (or "default", when allowed) and holds the name gives it.
 */
export function lookupConstant(
  groups: readonly ConstantGroup[],
  environment: string,
  name: string,
  allowDefault: boolean,
): Constant | undefined {
  for (let i = groups.length - 1; i >= 0; i--) {
    const g = groups[i];
    const listed =
      g.environments.includes(environment) || (allowDefault && g.environments.includes(DEFAULT_ENVIRONMENT));
    if (!listed) continue;
    const found = g.constants.find((c) => c.name === name);
    if (found) return found;
  }
  return undefined;
}

/** Puts constants into the group whose only environment is `environment` (appending one). */
export function mergeIntoGroups(
  groups: readonly ConstantGroup[],
  environment: string,
  constants: readonly Constant[],
): ConstantGroup[] {
  const out = groups.map((g) => ({ ...g, constants: [...g.constants] }));
  let group = out.find((g) => g.environments.length === 1 && g.environments[0] === environment);
  if (!group) {
    group = { environments: [environment], isDefault: false, constants: [] };
    out.push(group);
  }
  for (const c of constants) {
    const at = group.constants.findIndex((o) => o.name === c.name);
    if (at < 0) group.constants.push({ name: c.name, type: c.type, value: c.value });
    else group.constants[at] = { ...group.constants[at], type: c.type, value: c.value };
  }
  return out;
}

/** One constant's text as it stands in a file (12 spaces deep), kept while the constant is unchanged. */
const constantTexts = new WeakMap<
  Constant,
  { name: string; type: string; value: string; keys: number; text: string }
>();
const CONSTANT_INDENT = " ".repeat(12);
// Holds the place of a group's constants in the text of its other keys; a group holding this
// text elsewhere is written the plain way.
const CONSTANTS_MARK = "\u0000constants\u0000";

function constantText(c: Constant): string {
  const keys = Object.keys(c).length;
  const hit = constantTexts.get(c);
  // Compared, not trusted: an object changed in place must not write its old text.
  if (hit && hit.name === c.name && hit.type === c.type && hit.value === c.value && hit.keys === keys) return hit.text;
  const text = CONSTANT_INDENT + JSON.stringify(c, null, 4).replaceAll("\n", "\n" + CONSTANT_INDENT);
  constantTexts.set(c, { name: c.name, type: c.type, value: c.value, keys, text });
  return text;
}

const indented = (value: unknown) => "    " + JSON.stringify(value, null, 4).replaceAll("\n", "\n    ");

function groupText(g: ConstantGroup): string {
  if (!isRecord(g) || !Array.isArray(g.constants) || !g.constants.every(isRecord)) return indented(g);
  const head = indented({ ...g, constants: CONSTANTS_MARK });
  const mark = JSON.stringify(CONSTANTS_MARK);
  const at = head.indexOf(mark);
  if (at < 0 || head.indexOf(mark, at + 1) >= 0) return indented(g);
  const texts = g.constants.map(constantText);
  // The joined text is kept too while every constant gives the same text: a commit joins its own group only.
  const hit = groupTexts.get(g.constants);
  if (hit && hit.head === head && hit.texts.length === texts.length && hit.texts.every((t, i) => t === texts[i]))
    return hit.text;
  const list = texts.length === 0 ? "[]" : "[\n" + texts.join(",\n") + "\n        ]";
  const text = head.slice(0, at) + list + head.slice(at + mark.length);
  groupTexts.set(g.constants, { head, texts, text });
  return text;
}

const groupTexts = new WeakMap<readonly Constant[], { head: string; texts: string[]; text: string }>();

/**
 * The text of a constants file, the same as `JSON.stringify(groups, null, 4)`. The text of each
 * constant, and the joined text of each group, is kept from the last write while unchanged, so a
 * commit of one cell in a file of many thousand constants serializes that constant and joins its
 * group only.
 */
export function constantsFileText(groups: readonly ConstantGroup[]): string {
  if (groups.length === 0) return "[]";
  return "[\n" + groups.map(groupText).join(",\n") + "\n]";
}

async function readGroupsAt(pfs: ProjectFs, full: string): Promise<Result<ConstantGroup[] | undefined>> {
  const text = await pfs.readText(full);
  if (!text.success) return text.error === FILE_NOT_PRESENT ? ok(undefined) : text;
  if (text.data.trim() === "") return ok([]);
  let value: unknown;
  try {
    value = JSON.parse(text.data);
  } catch (e) {
    return fail(errorText(e));
  }
  return parseGroups(value);
}

const writeFailure = (path: string, error: unknown): WriteResult => ({
  success: false,
  path,
  errorCode: FileWriteError.UNKNOWN,
  error,
});

/**
 * Saves one environment's constants. A missing folder or file starts with the default group;
 * a file that exists but does not parse is left alone and the save fails.
 */
export async function saveConstants(
  pfs: ProjectFs,
  filePath: string,
  baseParts: readonly string[],
  environment: string,
  constants: readonly Constant[],
): Promise<WriteResult> {
  const full = joinPath(...baseParts, filePath);
  const read = await readGroupsAt(pfs, full);
  if (!read.success) return writeFailure(full, read.error);
  const groups = read.data === undefined || read.data.length === 0 ? [defaultGroup()] : read.data;
  return pfs.writeJsonFile(mergeIntoGroups(groups, environment, constants), full, true);
}

/** The value by the lookup; nothing when the file is missing or unreadable. */
export async function readConstantValue(
  pfs: ProjectFs,
  filePath: string,
  baseParts: readonly string[],
  environment: string,
  name: string,
  useDefault: boolean,
): Promise<string | undefined> {
  const read = await readGroupsAt(pfs, joinPath(...baseParts, filePath));
  if (!read.success || !read.data) return undefined;
  return lookupConstant(read.data, environment, name, useDefault)?.value;
}

/** A variable's file below `global-data`, the constant's name and the file's kind. */
export interface ConstantLocation {
  file: FileEntry;
  name: string;
}

export function constantFileOfVariable(variable: string, baseParts: readonly string[]): ConstantLocation | undefined {
  const parts = variable
    .replace(/^::|::$/g, "")
    .split(".")
    .map((p) => p.trim());
  if (parts.length < 2 || parts.some((p) => p === "")) return undefined;
  const isSecret = parts[0] === "secrets";
  const path =
    joinPath(...baseParts, GLOBAL_DATA, ...parts.slice(0, -1)) + (isSecret ? SECRETS_EXTENSION : CONSTANTS_EXTENSION);
  const type = isSecret
    ? FileType.SECRETS
    : parts.length === 2 && parts[0] === "urls"
      ? FileType.URL_CONSTANTS
      : FileType.CONSTANTS;
  return { file: { name: lastComponent(path), path, type }, name: parts[parts.length - 1] };
}

/** A constant's value by its variable name for an environment, the default group allowed. */
export async function resolveConstant(
  pfs: ProjectFs,
  variable: string,
  baseParts: readonly string[],
  environment: string,
): Promise<string | undefined> {
  const at = constantFileOfVariable(variable, baseParts);
  if (!at) return undefined;
  return readConstantValue(pfs, at.file.path, [], environment, at.name, true);
}

/** "urls", "constants.app.login", "secrets.keys" for a path below `global-data`. */
export function variablePrefixOf(pathBelowGlobalData: string): string | undefined {
  const ext = pathBelowGlobalData.endsWith(SECRETS_EXTENSION)
    ? SECRETS_EXTENSION
    : pathBelowGlobalData.endsWith(CONSTANTS_EXTENSION)
      ? CONSTANTS_EXTENSION
      : undefined;
  if (!ext) return undefined;
  return pathBelowGlobalData.slice(0, -ext.length).split("/").filter(Boolean).join(".");
}

export const variableNameOf = (pathBelowGlobalData: string, constant: string): string | undefined => {
  const prefix = variablePrefixOf(pathBelowGlobalData);
  return prefix === undefined ? undefined : `${prefix}.${constant}`;
};

export interface ConstantVariable {
  name: string;
  type: string;
}

/** The variables of every constants, URL-constants and secrets file under `global-data`. */
export async function listProjectConstants(pfs: ProjectFs, projectPath: string): Promise<ConstantVariable[]> {
  const root = joinPath(projectPath, GLOBAL_DATA);
  if (!(await pfs.exists(root))) return [];
  let entries;
  try {
    entries = await pfs.fs.readDir(root, true);
  } catch {
    return [];
  }
  const files = entries
    .filter((e) => !e.isDir && variablePrefixOf(e.path) !== undefined)
    .map((e) => e.path)
    .sort();
  const lists = await Promise.all(
    files.map(async (path) => {
      const below = path.slice(root.length + 1);
      const read = await readGroupsAt(pfs, path);
      if (!read.success || !read.data) return [];
      const seen = new Set<string>();
      const out: ConstantVariable[] = [];
      for (const g of read.data)
        for (const c of g.constants) {
          if (c.name === "" || seen.has(c.name)) continue;
          seen.add(c.name);
          out.push({ name: variableNameOf(below, c.name) as string, type: c.type });
        }
      return out;
    }),
  );
  return lists.flat();
}

// ---------------------------------------------------------------- environments

export const emptyEnvironmentFile = (): EnvironmentFile => ({ environments: [] });

export function parseEnvironmentFile(text: string): Result<EnvironmentFile> {
  if (text.trim() === "") return ok(emptyEnvironmentFile());
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (e) {
    return fail(errorText(e));
  }
  if (!isRecord(value)) return fail("The environment file is not an object");
  const list = Array.isArray(value.environments) ? value.environments.filter(isRecord) : [];
  const environments = list
    .filter((e) => typeof e.name === "string")
    .map((e) => ({
      ...(e as object),
      name: e.name as string,
      isLocal: e.isLocal === true,
      appScripts: e.appScripts === true,
    }));
  const out: EnvironmentFile = { ...(value as object), environments };
  if (typeof value.default === "string") out.default = value.default;
  else delete out.default;
  return ok(out);
}

/** The default environment's name: `default`, else the first environment. */
export const defaultEnvironmentOf = (file: EnvironmentFile): string | undefined =>
  file.default ?? file.environments[0]?.name;

export async function readEnvironmentFile(pfs: ProjectFs, projectPath: string): Promise<Result<EnvironmentFile>> {
  const text = await pfs.readText(joinPath(projectPath, ProjectLayout.environmentsFile), undefined, true);
  return text.success ? parseEnvironmentFile(text.data) : text;
}

/** The environment names of the project, in file order; none when the file is unreadable. */
export async function environmentNames(pfs: ProjectFs, projectPath: string): Promise<string[]> {
  const read = await readEnvironmentFile(pfs, projectPath);
  return read.success ? read.data.environments.map((e) => e.name) : [];
}

/** The site address of an environment: `SITE_URL` in the URL constants, the default allowed. */
export const readSiteUrl = (pfs: ProjectFs, projectPath: string, environment: string) =>
  readConstantValue(pfs, ProjectLayout.urlConstantsFile, [projectPath], environment, SITE_URL, true);

/** The step list's hook: the existing constants file that defines a variable. */
export const constantFileHook =
  (pfs: ProjectFs, projectPath: string) =>
  async (variable: string): Promise<FileEntry | undefined> => {
    const at = constantFileOfVariable(variable, [projectPath]);
    return at && (await pfs.exists(at.file.path)) ? at.file : undefined;
  };
