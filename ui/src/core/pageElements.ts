// The element table's rules: commit, insert, paste and copy names, the two variants of a mobile
// element, clashes on a move and the rename of an element inside the page's own functions.
import type { PageElement, PageFunction } from "./page";
import { elementMatches } from "./page";
import { type Result, fail, ok } from "./result";
import { StepReferenceScan } from "./stepChecks";

export const duplicateElementError = (name: string) => `Element with name ${name} already exists`;

export const paramsOfLocator = (locator: string): { key: string; value: string }[] =>
  [...locator.matchAll(/\$\{([^}]*)\}/g)].map((m) => ({ key: m[1], value: "" }));

export interface ElementRename {
  oldName: string;
  newName: string;
}

export interface CommitOutcome {
  elements: PageElement[];
  /** Set when the committed row took another name (the snapshot entries follow it). */
  rename?: ElementRename;
  changed: boolean;
}

const sameElement = (a: PageElement, b: PageElement) => JSON.stringify(a) === JSON.stringify(b);

/** Commits the edited row `index`; a name another element holds is refused. */
export function commitElement(
  elements: readonly PageElement[],
  index: number,
  edited: PageElement,
): Result<CommitOutcome> {
  const name = edited.name.trim();
  if (name !== "" && elements.some((e, i) => i !== index && e.name === name))
    return fail(duplicateElementError(name));
  const before = elements[index];
  const next = [...elements];
  const el: PageElement = { ...edited, name };
  if (el.secondary) el.secondary = { ...el.secondary, name };
  const changed = before === undefined || !sameElement(before, el);
  if (changed) {
    el.params = paramsOfLocator(el.locator ?? "");
    if (el.secondary) el.secondary.params = paramsOfLocator(el.secondary.locator ?? "");
  }
  next[index] = el;
  const rename =
    before !== undefined && before.name !== "" && before.name !== name ? { oldName: before.name, newName: name } : undefined;
  return ok({ elements: next, rename, changed });
}

export const emptyElement = (): PageElement => ({
  name: "",
  locatorType: "",
  locator: "",
  elementType: "",
  backupLocators: [],
  recorderLabels: [],
  pageLabels: [],
  params: [],
});

/** Inserts an empty element above `at`, or at the end; returns the list and the new row's index. */
export function insertElement(
  elements: readonly PageElement[],
  at?: number,
): { elements: PageElement[]; index: number } {
  const index = at === undefined || at < 0 || at > elements.length ? elements.length : at;
  const next = [...elements];
  next.splice(index, 0, emptyElement());
  return { elements: next, index };
}

/** "{name}_copy", then "{name}_copy1", "{name}_copy2", ... until no element holds it. */
export function pastedName(name: string, taken: Iterable<string>): string {
  const names = new Set(taken);
  if (!names.has(name)) return name;
  let candidate = `${name}_copy`;
  for (let n = 1; names.has(candidate); n++) candidate = `${name}_copy${n}`;
  return candidate;
}

/** Whether clipboard data can be pasted as an element: an element, or any record with a locator. */
export function elementFromClipboard(data: unknown): PageElement | undefined {
  if (typeof data !== "object" || data === null || Array.isArray(data)) return undefined;
  const rec = data as Record<string, unknown>;
  if (typeof rec.locator !== "string") return undefined;
  return {
    ...emptyElement(),
    ...(rec as Partial<PageElement>),
    name: typeof rec.name === "string" ? rec.name : "",
    locator: rec.locator,
  };
}

/** Pastes a copy above `at` (or at the end), renamed when its name is taken. */
export function pasteElement(
  elements: readonly PageElement[],
  element: PageElement,
  at?: number,
): { elements: PageElement[]; index: number; name: string } {
  const name = pastedName(
    element.name,
    elements.map((e) => e.name),
  );
  const copy: PageElement = structuredClone({ ...element, name });
  if (copy.secondary) copy.secondary.name = name;
  const index = at === undefined || at < 0 || at > elements.length ? elements.length : at;
  const next = [...elements];
  next.splice(index, 0, copy);
  return { elements: next, index, name };
}

// ---------------------------------------------------------------- mobile variants

export const MOBILE_SYSTEMS = ["android", "ios"] as const;

/** The systems a mobile file serves: the page's own, else the project's, else both. */
export function allowedSystems(pageOs: readonly string[] | undefined, projectOs: readonly string[] | undefined): string[] {
  const pick = (list: readonly string[] | undefined) =>
    (list ?? []).filter((os): os is string => (MOBILE_SYSTEMS as readonly string[]).includes(os));
  const own = pick(pageOs);
  if (own.length > 0) return own;
  const project = pick(projectOs);
  return project.length > 0 ? project : [...MOBILE_SYSTEMS];
}

/** The systems an element's OS cell shows. */
export function systemsOfElement(el: PageElement, allowed: readonly string[]): string[] {
  const os = el.mobileOs ?? "all";
  const own = os === "all" ? [...allowed] : [os];
  if (el.hasSecondary && el.secondary?.mobileOs && el.secondary.mobileOs !== "all") own.push(el.secondary.mobileOs);
  return own;
}

export const canSplit = (el: PageElement, allowed: readonly string[]) =>
  (el.mobileOs ?? "all") === "all" && !el.hasSecondary && allowed.length > 1;

/** An "all" element becomes android, with an ios variant of the same name and fields. */
export function splitImplementation(el: PageElement): PageElement {
  const { secondary: _s, hasSecondary: _h, ...base } = el;
  const ios: PageElement = structuredClone({ ...base, mobileOs: "ios" });
  return { ...structuredClone(base), mobileOs: "android", hasSecondary: true, secondary: ios };
}

/** Keeps one variant alone, for every system. */
export function removeAndMerge(el: PageElement, keep: "main" | "secondary"): PageElement {
  const chosen = keep === "secondary" && el.secondary ? el.secondary : el;
  const { secondary: _s, hasSecondary: _h, ...rest } = chosen;
  return { ...structuredClone(rest), name: el.name, mobileOs: "all" };
}

/** Exchanges the systems of the two variants. */
export function swapOs(el: PageElement): PageElement {
  if (!el.hasSecondary || !el.secondary) return el;
  return {
    ...el,
    mobileOs: el.secondary.mobileOs,
    secondary: { ...el.secondary, mobileOs: el.mobileOs },
  };
}

// ---------------------------------------------------------------- backups

/** Backups without a locator are dropped; a missing main locator becomes empty text. */
export function commitBackups(el: PageElement, backups: readonly { locatorType: string; locator: string }[]) {
  return {
    ...el,
    locator: el.locator ?? "",
    backupLocators: backups.filter((b) => b.locator.trim() !== "").map((b) => ({ ...b })),
  };
}

export function backupsLinkText(el: PageElement, readOnly: boolean): string {
  const n = el.backupLocators?.length ?? 0;
  if (n > 0) return `+${n} locators`;
  return readOnly ? "No backups" : "Add backups";
}

// ---------------------------------------------------------------- moves

/** What a destination already holds: an element of the same name, or one that matches by locator. */
export function moveClash(el: PageElement, destination: readonly PageElement[]): "name" | "locator" | undefined {
  if (destination.some((d) => d.name === el.name)) return "name";
  if (destination.some((d) => elementMatches(d, el) || elementMatches(el, d))) return "locator";
  const loc = (el.locator ?? "").trim();
  if (loc !== "" && destination.some((d) => (d.locator ?? "").trim() === loc && d.locatorType === el.locatorType))
    return "locator";
  return undefined;
}

/** "{name}_{k+1}", k the destination elements whose names start with the name; on until free. */
export function moveCopyName(name: string, destination: readonly PageElement[]): string {
  const names = new Set(destination.map((d) => d.name));
  let n = destination.filter((d) => d.name.startsWith(name)).length + 1;
  while (names.has(`${name}_${n}`)) n++;
  return `${name}_${n}`;
}

// ---------------------------------------------------------------- page functions

/** Element and custom-function parts of the page's functions that are exactly the old name. */
export function renameInFunctions(functions: readonly PageFunction[], oldName: string, newName: string) {
  let count = 0;
  const out = functions.map((fn) => {
    const copy = structuredClone(fn);
    for (const step of copy.steps) count += StepReferenceScan(step, oldName, newName, true);
    if (copy.secondary) for (const step of copy.secondary.steps) count += StepReferenceScan(step, oldName, newName, true);
    return copy;
  });
  return { functions: out, count };
}

/** The rows the search box keeps: names containing the trimmed text, ignoring case. */
export function filterElements(elements: readonly PageElement[], search: string): number[] {
  const text = search.trim().toLowerCase();
  const out: number[] = [];
  elements.forEach((e, i) => {
    if (text === "" || e.name.toLowerCase().includes(text)) out.push(i);
  });
  return out;
}
