// The review's edits of a recording: element renames, moves between pages and the names of
// new pages. Each answers a new result; the steps' references follow every change.
import { joinPath } from "../fileSystem";
import { elementMatches, mergeElementLabels } from "../page";
import { validateFileName } from "../names";
import { validateName } from "../nameCheck";
import type { Step, StepPart } from "../steps";
import { elementReference, rewriteReferences } from "./elements";
import type { ElementRename, RecordedElement, RecordedPage, RecordedResult } from "./model";
import { UnnamedPage, unnamedReference } from "./model";

const copyPart = (p: StepPart): StepPart => ({
  ...p,
  ...(p.customFunction ? { customFunction: copyStep(p.customFunction) } : {}),
});
const copyStep = (s: Step): Step => ({ ...s, parts: s.parts.map(copyPart) });
const lastSegment = (ref: string) => ref.slice(ref.lastIndexOf(">") + 1).trim();

/** The pairs after one more rename: a pair that ended at the old name moves on instead. */
export function addRenamePair(pairs: readonly ElementRename[], from: string, to: string): ElementRename[] {
  const at = pairs.findIndex((p) => p.newValue === from);
  if (at >= 0) return pairs.map((p, i) => (i === at ? { ...p, newValue: to } : p));
  return [...pairs, { currentValue: from, newValue: to }];
}

/** Why a new element name is refused, or undefined when it may be used on that page. */
export function elementNameError(
  result: RecordedResult,
  ref: string,
  name: string,
  pageDir: string,
): string | undefined {
  const checked = validateName(name);
  if (checked.error) return checked.reason ?? "not valid name";
  const owner = ownerOf(result, ref, pageDir);
  const list = owner ? owner.elements : result.unMappedElements;
  if (list.some((e) => e.name === name && ref !== refOf(owner, e.name, pageDir)))
    return `Element ${name} already exists`;
  return undefined;
}

const refOf = (page: RecordedPage | undefined, name: string, pageDir: string) =>
  page ? elementReference(page, name, pageDir) : unnamedReference(name);

function ownerOf(result: RecordedResult, ref: string, pageDir: string): RecordedPage | undefined {
  if (ref.startsWith(`${UnnamedPage} >`)) return undefined;
  return result.pages.find((p) => p.elements.some((e) => elementReference(p, e.name, pageDir) === ref));
}

/** Renames the element a reference names (new elements only) and rewrites every step. */
export function renameRecordedElement(
  result: RecordedResult,
  ref: string,
  name: string,
  pageDir: string,
): { result: RecordedResult; to: string } | undefined {
  const owner = ownerOf(result, ref, pageDir);
  const old = lastSegment(ref);
  const list = owner ? owner.elements : result.unMappedElements;
  const el = list.find((e) => e.name === old);
  if (!el || !el.unsaved) return undefined;
  const renamed: RecordedElement = { ...el, name };
  const to = refOf(owner, name, pageDir);
  const steps = result.steps.map(copyStep);
  rewriteReferences(steps, new Map([[ref, to]]));
  const swap = (l: RecordedElement[]) => l.map((e) => (e === el ? renamed : e));
  return {
    to,
    result: {
      steps,
      pages: owner ? result.pages.map((p) => (p === owner ? { ...p, elements: swap(p.elements) } : p)) : result.pages,
      unMappedElements: owner ? result.unMappedElements : swap(result.unMappedElements),
    },
  };
}

/**
 * Moves new elements of one page to another: an equal element there is reused (labels merged),
 * else the element is added, numbered when its name is taken. A page left without new elements
 * leaves the result.
 */
export function moveRecordedElements(
  result: RecordedResult,
  from: RecordedPage,
  names: readonly string[],
  target: RecordedPage,
  pageDir: string,
): RecordedResult {
  if (from.filePath === target.filePath) return result;
  const pages = result.pages.some((p) => p.filePath === target.filePath)
    ? [...result.pages]
    : [...result.pages, target];
  const to = { ...target, elements: [...target.elements] };
  const map = new Map<string, string>();
  for (const name of names) {
    const el = from.elements.find((e) => e.name === name);
    if (!el) continue;
    const equal = to.elements.findIndex((e) => elementMatches(e, el));
    let finalName = el.name;
    if (equal >= 0) {
      to.elements[equal] = { ...to.elements[equal], ...mergeElementLabels(to.elements[equal], el) };
      finalName = to.elements[equal].name;
    } else {
      const taken = new Set(to.elements.map((e) => e.name));
      if (taken.has(finalName)) {
        let n = 1;
        while (taken.has(`${el.name}_${n}`)) n++;
        finalName = `${el.name}_${n}`;
      }
      to.elements.push({ ...el, name: finalName, unsaved: true });
    }
    map.set(elementReference(from, el.name, pageDir), elementReference(to, finalName, pageDir));
  }
  const moved = new Set(names);
  const left = { ...from, elements: from.elements.filter((e) => !(e.unsaved && moved.has(e.name))) };
  const steps = result.steps.map(copyStep);
  rewriteReferences(steps, map);
  return {
    steps,
    pages: pages
      .map((p) => (p.filePath === to.filePath ? to : p.filePath === from.filePath ? left : p))
      .filter((p) => p.filePath !== from.filePath || p.elements.some((e) => e.unsaved)),
    unMappedElements: result.unMappedElements,
  };
}

export type NewPageKind = "page" | "component";

export const pageFileName = (name: string, kind: NewPageKind, mobile: boolean) =>
  `${name}.${mobile ? "m" : ""}${kind}.vqmx`;

/**
 * The path of a new page or component, or why it is refused: the name must be a valid file
 * name, the folder must lie under the page folder, and no page of that name may exist there
 * or among the recorded pages.
 */
export function newPagePath(
  name: string,
  kind: NewPageKind,
  mobile: boolean,
  folder: string,
  pageDir: string,
  existing: ReadonlySet<string>,
  recorded: readonly RecordedPage[],
): { success: true; path: string; fileName: string } | { success: false; error: string } {
  const valid = validateFileName(name);
  if (!valid.valid) return { success: false, error: `${name} ${valid.error}` };
  const dir = joinPath(folder);
  const base = joinPath(pageDir);
  if (dir !== base && !dir.startsWith(base + "/"))
    return { success: false, error: "Choose a folder inside the page folder" };
  if (dir.split("/").some((s) => s === ".."))
    return { success: false, error: "Choose a folder inside the page folder" };
  const fileName = pageFileName(name, kind, mobile);
  const path = joinPath(dir, fileName);
  const stems = ["page", "component", "mpage", "mcomponent"].map((k) => joinPath(dir, `${name}.${k}.vqmx`));
  if (recorded.some((p) => stems.includes(p.filePath)))
    return { success: false, error: `File with name ${name} exists! Try a different file name.` };
  if (stems.some((s) => existing.has(s)))
    return { success: false, error: `File ${name} already exists. Try a different file name.` };
  return { success: true, path, fileName };
}

/** A recorded page renamed: a new page's file, the steps' references and its elements follow. */
export function renameRecordedPage(
  result: RecordedResult,
  page: RecordedPage,
  path: string,
  fileName: string,
  pageDir: string,
): RecordedResult {
  const renamed = { ...page, filePath: path, fileName };
  const map = new Map(
    page.elements.map((e) => [elementReference(page, e.name, pageDir), elementReference(renamed, e.name, pageDir)]),
  );
  const steps = result.steps.map(copyStep);
  rewriteReferences(steps, map);
  return { ...result, steps, pages: result.pages.map((p) => (p === page ? renamed : p)) };
}
