// References to a page, component, API collection or function file (or a folder of them), found
// before a rename or delete and rewritten on rename. A reference starts with the file's display
// name followed by " > "; a name that merely contains it is never touched.
import type { Commands } from "./commands";
import { SEP, joinPath, pathTrail, relativePath } from "./fileSystem";
import { FileType } from "./fileTypes";
import { hasConflictMarkers } from "./fileShape";
import { type Page, ProjectStepLookup, pageDisplayName, parsePage, serializePage } from "./page";
import { IO_LIMIT, type ProjectFs, eachLimited } from "./projectFs";
import { type Result, fail, ok } from "./result";
import type { Step, StepPart } from "./steps";
import { StepPartType } from "./steps";
import { parseTestCase, serializeTestCase, testTypeOfPath } from "./testCase";
import { type UsageFile, type Usages, prefetchLookup, stepsHolding } from "./usages";

/** Which parts can hold the reference: elements and page functions, custom functions, or APIs. */
export type ReferenceScope = "page" | "custom" | "api";

export interface ReferenceRename {
  scope: ReferenceScope;
  /** The old display name ("Login", "forms > Login", "Login > user"). */
  from: string;
  to: string;
  /** True for files and folders: references below the name change; false for one object's exact name. */
  prefix: boolean;
}

export interface FileReference {
  scope: ReferenceScope;
  display: string;
}

export interface FileChange {
  path: string;
  before: string;
  after: string;
}

const PAGE_FILE_KINDS: readonly FileType[] = [
  FileType.PAGE,
  FileType.COMPONENT,
  FileType.MOBILE_PAGE,
  FileType.MOBILE_COMPONENT,
];
const TEST_EXTS = [".web.tc.vqmx", ".mobile.tc.vqmx", ".api.tc.vqmx"];
const PAGE_EXTS = [".page.vqmx", ".component.vqmx", ".mpage.vqmx", ".mcomponent.vqmx"];
const LIBRARY_FOLDERS: readonly (readonly string[])[] = [
  ["page"],
  ["custom-functions", "functions"],
  ["custom-functions", "hooks"],
];
const LIBRARY_EXTS = [...PAGE_EXTS, ".fn.vqmx", ".hook.vqmx", ".api.vqmx"];

const SCOPE_BASE: Record<ReferenceScope, readonly string[]> = {
  page: ["page"],
  custom: ["custom-functions", "functions"],
  api: ["api"],
};
const SCOPE_KINDS: Record<ReferenceScope, readonly FileType[]> = {
  page: PAGE_FILE_KINDS,
  custom: [FileType.FUNCTION],
  api: [FileType.APIS],
};

/** How other files refer to the entry; undefined for kinds nothing refers to by name (tests included). */
export function fileReferenceOf(projectDir: string, path: string, type: FileType): FileReference | undefined {
  for (const scope of ["page", "custom", "api"] as const) {
    const base = joinPath(projectDir, ...SCOPE_BASE[scope]);
    if (!path.startsWith(base + SEP)) continue;
    if (type === FileType.DIR) {
      const rel = relativePath(path, base);
      return rel ? { scope, display: pathTrail(rel) } : undefined;
    }
    if (SCOPE_KINDS[scope].includes(type)) return { scope, display: pageDisplayName(path, base) };
  }
  return undefined;
}

/** The display name after a rename: the last piece replaced. */
export function renamedDisplay(display: string, newName: string): string {
  const at = display.lastIndexOf(" > ");
  return at < 0 ? newName : display.slice(0, at + 3) + newName;
}

function renamed(text: string | undefined, r: ReferenceRename): string | undefined {
  if (typeof text !== "string") return undefined;
  if (r.prefix ? text.startsWith(r.from + " > ") : text === r.from) return r.to + text.slice(r.from.length);
  return undefined;
}

function partInScope(part: StepPart, scope: ReferenceScope): boolean {
  if (scope === "api") return part.type === StepPartType.api;
  if (part.type === StepPartType.element) return scope === "page";
  if (part.type !== StepPartType.custom_function) return false;
  // Custom functions carry their type ("Common::utils > add"); page functions never do.
  return scope === "custom" ? !!part.customFnType : !part.customFnType;
}

/** Rewrites the references in the parts (nested calls included); answers how many changed. */
function rewriteParts(parts: StepPart[] | undefined, r: ReferenceRename, dryRun: boolean): number {
  let changed = 0;
  for (const part of parts ?? []) {
    if (partInScope(part, r.scope)) {
      const next = renamed(part.content, r);
      if (next !== undefined) {
        if (!dryRun) part.content = next;
        changed++;
      }
    }
    const nested = part.customFunction;
    if (!nested) continue;
    if (r.scope === "api" && part.type === StepPartType.api) {
      // The nested call's key and name are what the line is written from.
      for (const field of ["key", "name"] as const) {
        const next = renamed(nested[field], r);
        if (next !== undefined) {
          if (!dryRun) nested[field] = next;
          changed++;
        }
      }
    }
    changed += rewriteParts(nested.parts, r, dryRun);
  }
  return changed;
}

/** Rewrites one step in place; answers the number of references changed. */
export function rewriteStep(step: Step, r: ReferenceRename): number {
  let changed = rewriteParts(step.parts, r, false);
  if (step.key !== "code" && r.scope !== "api") {
    // A call step is keyed by the function's display name.
    const key = renamed(step.key, r);
    const first = step.parts?.[0];
    if (key !== undefined && first && first.type === StepPartType.custom_function && partInScope(first, r.scope)) {
      step.key = key;
      const name = renamed(step.name, r);
      if (name !== undefined) step.name = name;
      changed++;
    }
  }
  return changed;
}

export const stepRefers = (step: Step, r: ReferenceRename): boolean => rewriteParts(step.parts, r, true) > 0;

const isTestPath = (path: string) => TEST_EXTS.some((e) => path.endsWith(e));
const libraryTestType = (path: string) =>
  path.endsWith(".mpage.vqmx") || path.endsWith(".mcomponent.vqmx") ? "mobile" : "web";

function pageSteps(page: Page): Step[] {
  const out: Step[] = [];
  for (const fn of page.functions) {
    out.push(...fn.steps);
    if (fn.secondary) out.push(...fn.secondary.steps);
  }
  return out;
}

type Parsed = { steps: Step[]; write: () => string };

async function parseFile(path: string, text: string, lookup: ProjectStepLookup): Promise<Parsed> {
  if (isTestPath(path)) {
    const tc = await parseTestCase(text, { testType: testTypeOfPath(path), lookup, filePath: path });
    return { steps: tc.steps, write: () => serializeTestCase(tc) };
  }
  const testType = libraryTestType(path);
  const page = await parsePage(text, { testType, filePath: path, lookup });
  return { steps: pageSteps(page), write: () => serializePage(page, testType) };
}

/** Only the steps whose text holds the search text: the others cannot refer. */
async function stepsOfUsage(
  path: string,
  text: string,
  searchText: string,
  lookup: ProjectStepLookup,
): Promise<Step[]> {
  if (isTestPath(path))
    return stepsHolding(text, searchText, { testType: testTypeOfPath(path), lookup, filePath: path });
  const page = await parsePage(text, {
    testType: libraryTestType(path),
    filePath: path,
    lookup,
    textFilter: searchText,
  });
  return pageSteps(page);
}

async function searchFiles(
  commands: Pick<Commands, "call">,
  text: string,
  basePath: string,
  fileExtensions: readonly string[],
): Promise<Result<string[]>> {
  const reply = await commands.call("search_text_in_files", {
    text,
    basePath,
    fileExtensions: [...fileExtensions],
    matchContent: true,
  });
  if (!reply.success) return fail(reply.error);
  return ok(Array.isArray(reply.data) ? reply.data : []);
}

/** The files that refer to the entry, with the steps that do; empty for entries nothing refers to. */
export async function findFileUsages(
  pfs: ProjectFs,
  projectDir: string,
  entry: { path: string; type: FileType },
): Promise<Result<Usages>> {
  const ref = fileReferenceOf(projectDir, entry.path, entry.type);
  if (!ref) return ok({ displayName: "", searchText: "", files: [] });
  const searchText = ref.display + " > ";
  const rename: ReferenceRename = { scope: ref.scope, from: ref.display, to: ref.display, prefix: true };
  const lookup = new ProjectStepLookup(pfs.fs, projectDir);
  // A folder's references name the files below it, which only the found steps tell.
  if (entry.type !== FileType.DIR) prefetchLookup(lookup, ref.scope, ref.display);
  const searches = await Promise.all([
    searchFiles(pfs.env.commands, searchText, joinPath(projectDir, "test"), TEST_EXTS),
    ...LIBRARY_FOLDERS.map((folder) =>
      searchFiles(pfs.env.commands, searchText, joinPath(projectDir, ...folder), LIBRARY_EXTS),
    ),
  ]);
  const candidates: string[] = [];
  for (const found of searches) {
    if (!found.success) return found;
    candidates.push(...found.data);
  }
  const files: UsageFile[] = [];
  // All candidates asked for at once (the shell answers them in a few batched calls); each is
  // parsed as soon as its text is in, while the later ones are still on their way.
  const reads = candidates.map((path) => pfs.readText(path));
  for (const [i, path] of candidates.entries()) {
    const read = await reads[i];
    if (!read.success) return fail(`${relativePath(path, projectDir) ?? path}: ${read.error}`);
    const steps = (await stepsOfUsage(path, read.data, searchText, lookup)).filter((s) => stepRefers(s, rename));
    if (steps.length > 0) files.push({ path, relativePath: relativePath(path, projectDir) ?? path, steps });
  }
  return ok({ displayName: ref.display, searchText, files });
}

/**
 * The rewritten file, keeping the user's own layout where it can: when the written form of the
 * unchanged file differs from the file (another layout, older metadata), only the lines whose
 * references changed are replaced in the original text; when they cannot be found there, the
 * file is written in its written form, as the editors do.
 */
export function patchText(original: string, unchanged: string, rewritten: string): string {
  if (unchanged === original) return rewritten;
  const a = unchanged.split("\n");
  const b = rewritten.split("\n");
  if (a.length !== b.length) return rewritten;
  const lines = original.split("\n");
  let from = 0;
  for (let i = 0; i < a.length; i++) {
    if (a[i] === b[i]) continue;
    const at = lines.indexOf(a[i], from);
    if (at < 0) return rewritten;
    lines[at] = b[i];
    from = at + 1;
  }
  return lines.join("\n");
}

/**
 * The new text of every file that refers to the old name. Reads all files first: one that cannot
 * be read fails the whole plan, so nothing is written half.
 */
export async function planReferenceRename(
  pfs: ProjectFs,
  projectDir: string,
  paths: readonly string[],
  rename: ReferenceRename,
): Promise<{ success: true; changes: FileChange[] } | { success: false; paths: string[] }> {
  const lookup = new ProjectStepLookup(pfs.fs, projectDir);
  const unique = [...new Set(paths)];
  const reads = await pfs.readTexts(unique);
  const planned = new Array<FileChange | "unreadable" | undefined>(unique.length);
  for (const [i, read] of reads.entries()) {
    const path = unique[i];
    // A file left with conflict markers would be rewritten without them.
    if (!read.success || hasConflictMarkers(read.data)) {
      planned[i] = "unreadable";
      continue;
    }
    const parsed = await parseFile(path, read.data, lookup);
    const unchanged = parsed.write();
    let count = 0;
    for (const step of parsed.steps) count += rewriteStep(step, rename);
    if (count > 0) planned[i] = { path, before: read.data, after: patchText(read.data, unchanged, parsed.write()) };
  }
  const unreadable = unique.filter((_, i) => planned[i] === "unreadable");
  const changes = planned.filter((c): c is FileChange => typeof c === "object");
  if (unreadable.length > 0) return { success: false, paths: unreadable };
  return { success: true, changes };
}

/** Writes every change; when one fails, the files already written get their old text back. */
export async function applyFileChanges(
  pfs: ProjectFs,
  changes: readonly FileChange[],
): Promise<{ success: true } | { success: false; failed: string[]; notRestored: string[] }> {
  const done: FileChange[] = [];
  const failed: string[] = [];
  await eachLimited(changes.length, IO_LIMIT, async (i) => {
    // After a failure no further file is written.
    if (failed.length > 0) return;
    const c = changes[i];
    const w = await pfs.writeText(c.path, c.after);
    if (w.success) done.push(c);
    else failed.push(c.path);
  });
  if (failed.length === 0) return { success: true };
  return { success: false, failed, notRestored: await revertFileChanges(pfs, done) };
}

/** Puts the old texts back; answers the paths that could not be restored. */
export async function revertFileChanges(pfs: ProjectFs, changes: readonly FileChange[]): Promise<string[]> {
  const stuck: string[] = [];
  for (const c of [...changes].reverse()) {
    const w = await pfs.writeText(c.path, c.before);
    if (!w.success) stuck.push(c.path);
  }
  return stuck;
}

export type RenameReferencesResult =
  | { success: true; changes: FileChange[] }
  | {
      success: false;
      errorCode: "UNKNOWN";
      paths: string[];
      /** False when a file kept its new text. */ restored: boolean;
    };

/** Rewrites every using file, all or none (see `planReferenceRename` and `applyFileChanges`). */
export async function renameReferences(
  pfs: ProjectFs,
  projectDir: string,
  usages: readonly { path: string }[],
  rename: ReferenceRename,
): Promise<RenameReferencesResult> {
  const plan = await planReferenceRename(
    pfs,
    projectDir,
    usages.map((u) => u.path),
    rename,
  );
  if (!plan.success) return { success: false, errorCode: "UNKNOWN", paths: plan.paths, restored: true };
  const applied = await applyFileChanges(pfs, plan.changes);
  if (!applied.success)
    return {
      success: false,
      errorCode: "UNKNOWN",
      paths: [...applied.failed, ...applied.notRestored],
      restored: applied.notRestored.length === 0,
    };
  return { success: true, changes: plan.changes };
}
