// The model behind `SuggestionList`: filtering by search or category and the grouped tree.

export interface Suggestion {
  name: string;
  /** Shown instead of `name` (page pickers show the page's display name). */
  label?: string;
  category?: string;
  groups?: string[];
  kind?: "catalogue" | "function" | "element" | "page" | "value";
}

export type SuggestionListType = "action" | "function" | "query" | "element" | "page" | "value";

export interface SuggestionGroup {
  name: string;
  expanded: boolean;
  groups: SuggestionGroup[];
  entries: Suggestion[];
}

const CATEGORY_TYPES: readonly SuggestionListType[] = ["action", "function", "query"];
const GROUPED_TYPES: readonly SuggestionListType[] = ["action", "function", "query", "element"];

export const labelOf = (s: Suggestion) => s.label ?? s.name;
const normalise = (t: string) => t.toLowerCase().trim().replace(/[()]/g, "");

/** The categories that occur among the suggestions, in the order of `order`. */
export function categoriesOf(
  suggestions: readonly Suggestion[],
  type: SuggestionListType,
  order: readonly string[],
): string[] {
  if (!CATEGORY_TYPES.includes(type)) return [];
  const present = new Set(suggestions.map((s) => s.category).filter((c): c is string => !!c));
  return order.filter((c) => present.has(c));
}

export function filterSuggestions(
  suggestions: readonly Suggestion[],
  opts: { search?: string; category?: string; noFilter?: boolean },
): Suggestion[] {
  const search = normalise(opts.search ?? "");
  if (search !== "") return suggestions.filter((s) => normalise(labelOf(s)).includes(search));
  if (opts.noFilter || !opts.category) return [...suggestions];
  return suggestions.filter((s) => s.category === opts.category);
}

function pathOf(s: Suggestion): string[] {
  if (s.groups && s.groups.length > 0) return s.groups;
  const name = labelOf(s);
  const cut = name.lastIndexOf(">");
  if (cut < 0) return [];
  return name
    .slice(0, cut)
    .split(">")
    .map((p) => p.trim())
    .filter((p) => p !== "");
}

/** The shown text of an entry inside the grouped tree: the last " > " piece. */
export function leafLabel(s: Suggestion): string {
  const name = labelOf(s);
  const cut = name.lastIndexOf(">");
  return cut < 0 ? name : name.slice(cut + 1).trim();
}

export function shouldGroup(
  entries: readonly Suggestion[],
  type: SuggestionListType,
  search: string,
  disableGrouping?: boolean,
): boolean {
  if (search.trim() !== "" || disableGrouping || !GROUPED_TYPES.includes(type)) return false;
  return entries.some((s) => pathOf(s).length > 0);
}

/** Groups in order of appearance, the first 5 expanded, a lone top group unwrapped, groups after plain entries. */
export function groupSuggestions(entries: readonly Suggestion[]): SuggestionGroup {
  const root: SuggestionGroup = { name: "", expanded: true, groups: [], entries: [] };
  let made = 0;
  for (const s of entries) {
    let node = root;
    for (const part of pathOf(s)) {
      let next = node.groups.find((g) => g.name === part);
      if (!next) {
        next = { name: part, expanded: made < 5, groups: [], entries: [] };
        made++;
        node.groups.push(next);
      }
      node = next;
    }
    node.entries.push(s);
  }
  let top = root;
  while (top.entries.length === 0 && top.groups.length === 1) top = { ...top.groups[0], expanded: true };
  return top;
}

/** "(Element)", "(text)": the bracketed pieces of a name, to colour them apart. */
export function splitBracketed(name: string): { text: string; bracketed: boolean }[] {
  const out: { text: string; bracketed: boolean }[] = [];
  const re = /\([^()]*\)/g;
  let last = 0;
  for (let m = re.exec(name); m; m = re.exec(name)) {
    if (m.index > last) out.push({ text: name.slice(last, m.index), bracketed: false });
    out.push({ text: m[0], bracketed: true });
    last = m.index + m[0].length;
  }
  if (last < name.length) out.push({ text: name.slice(last), bracketed: false });
  return out;
}

export { tagsFromInput } from "../core/formatLimits";

export function tagSuggestions(
  all: readonly string[],
  chosen: readonly string[],
  excludes: readonly string[],
  typed: string,
): string[] {
  const t = typed.toLowerCase();
  return all.filter((s) => !chosen.includes(s) && !excludes.includes(s) && s.toLowerCase().includes(t));
}
