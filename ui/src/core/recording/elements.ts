// The elements a recording uses: matched with the project's pages (read once per session),
// added to the page the recorder names, or held apart when the recording met them on more than
// one page. Every pass starts again from the project's pages; a page is copied when first touched.
import { joinPath, lastComponent } from "../fileSystem";
import { type PageElement, elementMatches, mergeElementLabels, pageBasePath, pageDisplayName } from "../page";
import type { Step, StepPart } from "../steps";
import { elementCall, frameKey, recordedActionsToSteps } from "./actionSteps";
import {
  type ElementRename,
  type RandomSource,
  type RecordedElement,
  type RecordedEvent,
  type RecordedPage,
  type RecordedResult,
  UnnamedPage,
  commentStep,
  drawnBy,
  unnamedReference,
} from "./model";
import { elementNameOfLabel, pageNameOfLabel } from "./names";

/** The project's pages of one test type, with the look-ups a pass needs built once. */
export interface ProjectPages {
  pageDir: string;
  testType: string;
  pages: readonly RecordedPage[];
}

interface PagesIndex {
  byName: Map<string, RecordedPage>;
  byRecorderName: Map<string, RecordedPage>;
  /** Saved elements by every locator they answer to (main and backups). */
  byLocator: Map<string, { page: RecordedPage; element: RecordedElement }[]>;
}

const indexes = new WeakMap<ProjectPages, PagesIndex>();
const NAME_RANDOM: RandomSource = { int: () => 0, id: () => "" };

function indexOf(project: ProjectPages): PagesIndex {
  let index = indexes.get(project);
  if (index) return index;
  index = { byName: new Map(), byRecorderName: new Map(), byLocator: new Map() };
  for (const page of project.pages) {
    const base = baseNameOf(page.filePath);
    if (/\.(m?page|m?component)\.vqmx$/.test(page.filePath) && !index.byName.has(base)) index.byName.set(base, page);
    const rn = page.metaData.recorderName;
    if (typeof rn === "string" && rn !== "") {
      const key = pageNameOfLabel(rn, NAME_RANDOM);
      if (!index.byRecorderName.has(key)) index.byRecorderName.set(key, page);
    }
    for (const element of page.elements) {
      const locators = new Set([
        (element.locator ?? "").trim(),
        ...(element.backupLocators ?? []).map((b) => b.locator.trim()),
      ]);
      for (const l of locators) {
        const list = index.byLocator.get(l);
        if (list) list.push({ page, element });
        else index.byLocator.set(l, [{ page, element }]);
      }
    }
  }
  indexes.set(project, index);
  return index;
}

const baseNameOf = (path: string) => {
  const file = lastComponent(path);
  const dot = file.indexOf(".");
  return dot < 0 ? file : file.slice(0, dot);
};

export const pageExtension = (testType: string) => (testType === "mobile" ? ".mpage.vqmx" : ".page.vqmx");

export function newRecordedPage(pageDir: string, testType: string, name: string, recorderName?: string): RecordedPage {
  const fileName = name + pageExtension(testType);
  return {
    fileName,
    filePath: joinPath(pageDir, testType === "mobile" ? "mobile" : "web", fileName),
    metaData: recorderName !== undefined ? { recorderName } : {},
    elements: [],
    unsaved: true,
  };
}

export const elementReference = (page: RecordedPage, name: string, pageDir: string) =>
  `${pageDisplayName(page.filePath, pageDir)} > ${name}`;

/** Every element part of the steps (and of calls inside them) whose content is a key of `map`. */
export function rewriteReferences(steps: readonly Step[], map: ReadonlyMap<string, string>): void {
  if (map.size === 0) return;
  const visit = (parts: StepPart[]) => {
    for (const part of parts) {
      if (part.type === "element" && part.content !== undefined) {
        const to = map.get(part.content);
        if (to !== undefined) part.content = to;
      }
      if (part.customFunction) {
        const to = map.get(part.customFunction.name);
        if (to !== undefined) part.customFunction.name = to;
        visit(part.customFunction.parts);
      }
    }
  };
  for (const step of steps) visit(step.parts);
}

export interface AssignInput {
  actions: readonly RecordedEvent[];
  project: ProjectPages;
  renamedElements?: readonly ElementRename[];
  /** Element swaps chosen in the dialog, by the step's recorded position. */
  swappedElements?: ReadonlyMap<number, Record<string, string>>;
  saveAsNewElements?: boolean;
  /** Whether an element screenshot of this name lies in the run's snapshot folder. */
  screenshotPath?: (name: string) => string | undefined;
  random: RandomSource;
}

class Pass {
  readonly working = new Map<string, RecordedPage>();
  readonly met = new Map<string, RecordedPage>();
  readonly index: PagesIndex;
  constructor(readonly input: AssignInput) {
    this.index = indexOf(input.project);
  }
  get pageDir() {
    return this.input.project.pageDir;
  }

  /** The pass's own copy of a page; project pages stay as read. */
  work(page: RecordedPage): RecordedPage {
    let copy = this.working.get(page.filePath);
    if (!copy) {
      copy = { ...page, metaData: { ...page.metaData }, elements: page.elements.map((e) => ({ ...e })) };
      this.working.set(page.filePath, copy);
    }
    return copy;
  }

  pageOf(action: RecordedEvent): RecordedPage {
    const random = drawnBy(action, this.input.random);
    const label = action.page ?? `page_${random.id(6)}`;
    const name = pageNameOfLabel(label, random);
    const met = this.met.get(name);
    if (met) return met;
    const found = this.index.byName.get(name) ?? this.index.byRecorderName.get(name);
    const page = found
      ? this.work(found)
      : this.work(newRecordedPage(this.pageDir, this.input.project.testType, name, label));
    this.met.set(name, page);
    return page;
  }

  renamed(page: RecordedPage, name: string): string {
    const tail = `${baseNameOf(page.filePath)} > ${name}`;
    const rename = (this.input.renamedElements ?? []).find((r) => r.currentValue.endsWith(tail));
    if (!rename) return name;
    const parts = rename.newValue.split(" > ");
    return parts[parts.length - 1].trim() || name;
  }

  findOrCreate(action: RecordedEvent, page: RecordedPage): { page: RecordedPage; element: RecordedElement } {
    const random = drawnBy(action, this.input.random);
    const label = elementNameOfLabel(action.name, random);
    const target = action.target ?? "";
    const backups = action.backupLocators ?? [];
    const skipSaved = this.input.saveAsNewElements === true;
    const candidates = page.elements.filter(
      (el) =>
        !(skipSaved && !el.unsaved) &&
        ((el.locator === target && el.locatorType === action.locatorType) ||
          (el.backupLocators ?? []).some((b) => b.locator === target) ||
          backups.some((b) => b.locator === el.locator)),
    );
    // The label decides between elements sharing a locator; a control already on the page under
    // another name is still that element, not a second copy of its locator.
    const onPage =
      candidates.find((el) => el.name === label || (el.recorderLabels ?? []).includes(label)) ?? candidates[0];
    if (onPage) return this.finish(action, page, onPage);
    let name = this.renamed(page, label);
    if (!skipSaved) {
      const probe: PageElement = { name, locator: target, locatorType: action.locatorType };
      const other = (this.index.byLocator.get(target.trim()) ?? []).find(
        (c) =>
          elementMatches(c.element, probe) || (name !== label && elementMatches(c.element, { ...probe, name: label })),
      );
      if (other) {
        const owner = this.work(other.page);
        const element = owner.elements.find((e) => e.name === other.element.name)!;
        Object.assign(element, mergeElementLabels(element, { name, recorderLabels: [label] }));
        return this.finish(action, owner, element);
      }
    }
    const taken = new Set(page.elements.map((e) => e.name.toLowerCase()));
    if (taken.has(name.toLowerCase())) {
      let n = 1;
      while (taken.has(`${name}_${n}`.toLowerCase())) n++;
      name = this.renamed(page, `${name}_${n}`);
    }
    const element: RecordedElement = {
      name,
      locatorType: action.locatorType,
      locator: target,
      elementType: action.elementType,
      unsaved: true,
      backupLocators: backups.map((b) => ({ ...b })),
      recorderLabels: [label],
      pageLabels: typeof page.metaData.recorderName === "string" ? [page.metaData.recorderName] : [],
    };
    page.elements.push(element);
    return this.finish(action, page, element);
  }

  finish(action: RecordedEvent, page: RecordedPage, element: RecordedElement) {
    if (action.screenshot) {
      const path = this.input.screenshotPath?.(action.screenshot);
      if (path) element.screenshot = path;
    }
    if (action.attrs !== undefined) element.attrs = action.attrs;
    return { page, element };
  }
}

function applySwap(step: Step, swap: Record<string, string>, renames: readonly ElementRename[]): void {
  let value = swap["Page element"] ?? "";
  const rename = renames.find((r) => r.currentValue === value);
  if (rename) value = rename.newValue;
  const open = value.indexOf("(");
  const params: Record<string, string> = {};
  for (const [k, v] of Object.entries(swap)) {
    if (k === "Page element") continue;
    params[k] = v.includes("constants") && !v.includes("::") ? `::${v}` : v;
  }
  step.parts.forEach((part, i) => {
    if (part.type !== "element") return;
    if (open > 0) {
      const name = value.slice(0, open).trim();
      step.parts[i] = { ...part, ...elementCall(name, params) };
    } else step.parts[i] = { ...part, content: value, customFunction: undefined };
  });
}

export function assignRecordedElements(input: AssignInput): RecordedResult {
  const pass = new Pass(input);
  const steps: Step[] = [];
  const frames = new Map<string, string>();
  input.actions.forEach((action, position) => {
    if (action.message && !action.step) {
      steps.push(commentStep(action.message));
      return;
    }
    if (!action.target) {
      const step = recordedActionsToSteps({ action, position, frames, random: drawnBy(action, input.random) });
      if (step) steps.push(step);
      return;
    }
    const { page, element } = pass.findOrCreate(action, pass.pageOf(action));
    const reference = elementReference(page, element.name, pass.pageDir);
    let following: string | undefined;
    if (action.action === "dragstart" && action.followingEvent?.target) {
      const drop = pass.findOrCreate(action.followingEvent, pass.pageOf(action.followingEvent));
      following = elementReference(drop.page, drop.element.name, pass.pageDir);
    }
    if (action.action === "frame_attached") {
      const frameName = (action.payload as Record<string, unknown> | undefined)?.frameName;
      if (typeof frameName === "string")
        frames.set(frameKey(action.windowId ?? 1, action.tabId ?? 1, frameName), reference);
    }
    const step = recordedActionsToSteps({
      action,
      position,
      frames,
      element: reference,
      followingElement: following,
      random: drawnBy(action, input.random),
    });
    if (!step) return;
    const swap = input.swappedElements?.get(position);
    if (swap) applySwap(step, swap, input.renamedElements ?? []);
    steps.push(step);
  });
  let n = 0;
  for (const step of steps) if (step.key !== "comment") step.index = n++;
  const unMappedElements = shareElements(pass, steps);
  const pages = [...pass.working.values()].filter((p) => p.elements.some((e) => e.unsaved));
  return { steps, pages, unMappedElements };
}

/** Unsaved elements with one name and locator met on several pages become unmapped elements. */
function shareElements(pass: Pass, steps: Step[]): RecordedElement[] {
  const groups = new Map<string, { page: RecordedPage; element: RecordedElement }[]>();
  for (const page of pass.working.values())
    for (const element of page.elements) {
      if (!element.unsaved) continue;
      const key = `${element.name}\u0000${element.locator ?? ""}`;
      const list = groups.get(key);
      if (list) list.push({ page, element });
      else groups.set(key, [{ page, element }]);
    }
  const unmapped: RecordedElement[] = [];
  const rewrites = new Map<string, string>();
  for (const group of groups.values()) {
    if (new Set(group.map((g) => g.page.filePath)).size < 2) continue;
    let shared: RecordedElement = { ...group[0].element };
    for (const { page, element } of group) {
      shared = { ...shared, ...mergeElementLabels(shared, element) };
      page.elements = page.elements.filter((e) => e !== element);
      rewrites.set(elementReference(page, element.name, pass.pageDir), unnamedReference(element.name));
    }
    unmapped.push(shared);
  }
  rewriteReferences(steps, rewrites);
  return unmapped;
}

export { UnnamedPage, pageBasePath };
