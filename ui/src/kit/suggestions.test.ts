import { describe, expect, test } from "vitest";
import {
  categoriesOf,
  filterSuggestions,
  groupSuggestions,
  leafLabel,
  shouldGroup,
  splitBracketed,
  tagsFromInput,
  tagSuggestions,
  type Suggestion,
} from "./suggestions";

const items: Suggestion[] = [
  { name: "Click (Element)", category: "ACTION", groups: ["Mouse"] },
  { name: "Type (text) in (Element)", category: "ACTION", groups: ["Keyboard"] },
  { name: "Open url", category: "BROWSER" },
  { name: "login > form > Submit", category: "FUNCTION" },
];

describe("filtering", () => {
  test("search ignores case, blanks and brackets", () => {
    expect(filterSuggestions(items, { search: " (ELEMENT " }).map((s) => s.name)).toEqual([
      "Click (Element)",
      "Type (text) in (Element)",
    ]);
  });
  test("without search the selected category; noFilter all", () => {
    expect(filterSuggestions(items, { category: "BROWSER" }).map((s) => s.name)).toEqual(["Open url"]);
    expect(filterSuggestions(items, { category: "BROWSER", noFilter: true })).toHaveLength(4);
  });
  test("categories in catalogue order, only those present", () => {
    expect(categoriesOf(items, "action", ["BROWSER", "ASSERT", "ACTION", "FUNCTION"])).toEqual([
      "BROWSER",
      "ACTION",
      "FUNCTION",
    ]);
    expect(categoriesOf(items, "element", ["ACTION"])).toEqual([]);
  });
});

describe("grouping", () => {
  test("only without search, for grouped kinds, when some entry has a path", () => {
    expect(shouldGroup(items, "action", "")).toBe(true);
    expect(shouldGroup(items, "action", "cl")).toBe(false);
    expect(shouldGroup(items, "page", "")).toBe(false);
    expect(shouldGroup([items[2]], "action", "")).toBe(false);
    expect(shouldGroup(items, "action", "", true)).toBe(false);
  });
  test("groups by catalogue groups and name paths, in order of appearance", () => {
    const tree = groupSuggestions(items);
    expect(tree.entries.map((s) => s.name)).toEqual(["Open url"]);
    expect(tree.groups.map((g) => g.name)).toEqual(["Mouse", "Keyboard", "login"]);
    expect(tree.groups[2].groups[0]).toMatchObject({ name: "form", entries: [items[3]] });
    expect(leafLabel(items[3])).toBe("Submit");
  });
  test("the first five groups open; a lone top group is unwrapped", () => {
    const many = Array.from({ length: 7 }, (_, i) => ({ name: `g${i} > fn` }));
    expect(groupSuggestions(many).groups.map((g) => g.expanded)).toEqual([true, true, true, true, true, false, false]);
    const lone = groupSuggestions([{ name: "a > b > one" }, { name: "a > b > two" }]);
    expect(lone).toMatchObject({ name: "b", entries: [{ name: "a > b > one" }, { name: "a > b > two" }] });
  });
  test("bracketed pieces", () => {
    expect(splitBracketed("Type (text) in (Element)")).toEqual([
      { text: "Type ", bracketed: false },
      { text: "(text)", bracketed: true },
      { text: " in ", bracketed: false },
      { text: "(Element)", bracketed: true },
    ]);
  });
});

describe("tags", () => {
  test.each<[string, string[], string[]]>([
    ["a b,", [], ["a", "b"]],
    ["ab", ["ab"], []],
    ["  ", [], []],
    ["x,y,", [], ["x", "y"]],
    ["smoke,login,p1", ["login"], ["smoke", "p1"]],
    ["a,,a", [], ["a"]],
  ])("%j with %j", (typed, present, tags) => {
    expect(tagsFromInput(typed, present)).toEqual(tags);
  });
  test("suggestions leave out chosen and excluded ones", () => {
    expect(tagSuggestions(["Smoke", "smoke-ui", "Regression", "slow"], ["slow"], ["Regression"], "SMO")).toEqual([
      "Smoke",
      "smoke-ui",
    ]);
  });
});
