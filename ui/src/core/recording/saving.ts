// What the review and the save do with a recording's pages and elements.
import type { FileEntry } from "../fileTypes";
import { FileType } from "../fileTypes";
import { type Page, type PageFiles, elementMatches, mergeElementLabels, readPageFile, savePage } from "../page";
import { FILE_NOT_PRESENT } from "../projectFs";
import type { Result } from "../result";
import type { Step, StepPart } from "../steps";
import { elementReference, rewriteReferences } from "./elements";
import type { RandomSource, RecordedElement, RecordedEvent, RecordedPage, RecordedResult } from "./model";
import { unnamedReference } from "./model";
import { elementNameOfLabel } from "./names";
import { elementTypeOf } from "./normalize";
import { lastComponent } from "../fileSystem";

const entryOf = (page: { filePath: string; fileName?: string }): FileEntry => {
  const name = page.fileName ?? lastComponent(page.filePath);
  const type = name.endsWith(".mpage.vqmx")
    ? FileType.MOBILE_PAGE
    : name.endsWith(".mcomponent.vqmx")
      ? FileType.MOBILE_COMPONENT
      : name.endsWith(".component.vqmx")
        ? FileType.COMPONENT
        : FileType.PAGE;
  return { name, path: page.filePath, type };
};

/** One element picked for a page (the last clicked one), named as asked or by its label. */
export async function pickRecordedElement(
  files: PageFiles,
  page: { filePath: string; fileName?: string },
  action: RecordedEvent,
  random: RandomSource,
  requestedName?: string,
): Promise<Result<RecordedElement>> {
  const read = await readPageFile(files, entryOf(page));
  if (!read.success) return { success: false, error: "Error accessing the page file" };
  const elements = read.data.elements;
  const target = action.target ?? "";
  const existing = elements.find(
    (e) => e.locator === target || (e.backupLocators ?? []).some((b) => b.locator === target),
  );
  if (existing && !requestedName)
    return { success: false, error: `Element is already present in the page. Element name: ${existing.name}` };
  const label = elementNameOfLabel(action.name, random);
  const count = elements.filter((e) => e.name.includes(label)).length;
  return {
    success: true,
    data: {
      name: requestedName || (count > 0 ? `${label}_${count + 1}` : label),
      locatorType: action.locatorType ?? "CSS",
      locator: target,
      elementType: elementTypeOf(action) || action.elementType,
      backupLocators: action.backupLocators ?? [],
      recorderLabels: [label],
      pageLabels: [],
      unsaved: true,
    },
  };
}

/** An unmapped element saved to a page: an equal element there is reused, else it is added. */
export function moveUnmappedElement(
  result: RecordedResult,
  element: RecordedElement,
  page: RecordedPage,
  pageDir: string,
): RecordedResult {
  const pages = result.pages.some((p) => p.filePath === page.filePath) ? result.pages : [...result.pages, page];
  const target = { ...page, elements: [...page.elements] };
  let name = element.name;
  const equal = target.elements.findIndex((e) => elementMatches(e, element));
  if (equal >= 0) {
    const merged = { ...target.elements[equal], ...mergeElementLabels(target.elements[equal], element) };
    target.elements[equal] = merged;
    name = merged.name;
  } else {
    const alike = target.elements.filter((e) => e.name.startsWith(name)).length;
    if (alike > 0) name = `${name}_${alike + 1}`;
    target.elements.push({ ...element, name, unsaved: true });
  }
  const steps = result.steps.map(copyStep);
  rewriteReferences(steps, new Map([[unnamedReference(element.name), elementReference(target, name, pageDir)]]));
  return {
    steps,
    pages: pages.map((p) => (p.filePath === page.filePath ? target : p)),
    unMappedElements: result.unMappedElements.filter((e) => e !== element),
  };
}

const copyPart = (p: StepPart): StepPart => ({
  ...p,
  ...(p.customFunction ? { customFunction: copyStep(p.customFunction) } : {}),
});
const copyStep = (s: Step): Step => ({ ...s, parts: s.parts.map(copyPart) });

function referencesOf(steps: readonly Step[], deleted: ReadonlySet<number>): Set<string> {
  const refs = new Set<string>();
  const visit = (parts: readonly StepPart[]) => {
    for (const p of parts) {
      if (p.type === "element" && p.content) refs.add(p.content);
      if (p.customFunction) {
        refs.add(p.customFunction.name);
        visit(p.customFunction.parts);
      }
    }
  };
  steps.forEach((s, i) => {
    if (!deleted.has(i)) visit(s.parts);
  });
  return refs;
}

/** Before saving: only unsaved elements that a kept step uses stay; pages left empty go. */
export function keepReferencedElements(
  result: RecordedResult,
  deletedStepIndexes: readonly number[],
  pageDir: string,
): RecordedResult {
  const refs = referencesOf(result.steps, new Set(deletedStepIndexes));
  const pages = result.pages
    .map((p) => ({
      ...p,
      elements: p.elements.filter((e) => !e.unsaved || refs.has(elementReference(p, e.name, pageDir))),
    }))
    .filter((p) => p.elements.some((e) => e.unsaved));
  return {
    steps: result.steps,
    pages,
    unMappedElements: result.unMappedElements.filter((e) => refs.has(unnamedReference(e.name))),
  };
}

/**
 * Writes each recorded page. The recording's changes are laid over the file as it is now, so an
 * edit made to the page while recording is kept; the paths that failed are answered.
 */
export async function writeRecordedPages(files: PageFiles, pages: readonly RecordedPage[]): Promise<string[]> {
  const failed: string[] = [];
  for (const page of pages) {
    if (!page.filePath) continue;
    const entry = entryOf(page);
    const read = page.unsaved ? undefined : await readPageFile(files, entry);
    // A page that is there but does not read is left as it is, never replaced by the recorded elements.
    if (read && !read.success && read.error !== FILE_NOT_PRESENT) {
      failed.push(page.filePath);
      continue;
    }
    const current: Page = read?.success ? read.data : { metaData: { ...page.metaData }, elements: [], functions: [] };
    for (const el of page.elements) {
      const { unsaved, ...element } = el;
      const at = current.elements.findIndex((e) => e.name === element.name);
      if (at >= 0)
        current.elements[at] = { ...current.elements[at], ...mergeElementLabels(current.elements[at], element) };
      if (at < 0 && unsaved) current.elements.push(element);
    }
    const written = await savePage(files, current, entry);
    if (!written.success) failed.push(page.filePath);
  }
  return failed;
}
