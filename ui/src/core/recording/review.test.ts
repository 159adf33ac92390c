import { describe, expect, it } from "vitest";
import { serializeStep } from "../testCase";
import { PROJECT } from "../testing/fixtureProject";
import { assignRecordedElements } from "./elements";
import type { RandomSource, RecordedEvent, RecordedPage } from "./model";
import { normalizeRecordedEvents } from "./normalize";
import { addRenamePair, elementNameError, moveRecordedElements, newPagePath, renameRecordedElement } from "./review";

const PAGE_DIR = `${PROJECT}/page`;
const random: RandomSource = { int: () => 1, id: (n) => "q".repeat(n) };
const click = (target: string, name: string, page: string, time: number): RecordedEvent => ({
  action: "click",
  target,
  locatorType: "CSS",
  name,
  page,
  time,
});
const record = (events: RecordedEvent[]) =>
  assignRecordedElements({
    actions: normalizeRecordedEvents(events),
    project: { pageDir: PAGE_DIR, testType: "web", pages: [] },
    random,
  });
const lines = (r: { steps: Parameters<typeof serializeStep>[0][] }) => r.steps.map((s) => serializeStep(s).trim());

describe("review edits", () => {
  it.each([
    [[], "a", "b", [{ currentValue: "a", newValue: "b" }]],
    [[{ currentValue: "a", newValue: "b" }], "b", "c", [{ currentValue: "a", newValue: "c" }]],
    [
      [{ currentValue: "a", newValue: "b" }],
      "x",
      "y",
      [
        { currentValue: "a", newValue: "b" },
        { currentValue: "x", newValue: "y" },
      ],
    ],
  ])("rename pairs %j + %s → %s", (pairs, from, to, expected) => {
    expect(addRenamePair(pairs, from, to)).toEqual(expected);
  });

  it("renaming a new element rewrites every step that uses it", () => {
    const r = record([
      click("#a", "Go", "Home", 0),
      click("#b", "Stop", "Home", 1000),
      click("#a", "Go", "Home", 3000),
    ]);
    const renamed = renameRecordedElement(r, "web > Home > Go", "Start", PAGE_DIR)!;
    expect(renamed.to).toBe("web > Home > Start");
    expect(lines(renamed.result)).toEqual([
      "--Click on-- {{web > Home > Start}}",
      "--Click on-- {{web > Home > Stop}}",
      "--Click on-- {{web > Home > Start}}",
    ]);
    expect(renamed.result.pages[0].elements.map((e) => e.name)).toEqual(["Start", "Stop"]);
    expect(lines(r)[0]).toBe("--Click on-- {{web > Home > Go}}");
  });

  it.each([
    ["Stop", "Element Stop already exists"],
    ["Go", undefined],
    ["Fine_1", undefined],
  ])("the name %s for Go: %s", (name, error) => {
    const r = record([click("#a", "Go", "Home", 0), click("#b", "Stop", "Home", 1000)]);
    expect(elementNameError(r, "web > Home > Go", name, PAGE_DIR)).toBe(error);
  });

  it("moving elements reuses an equal one, numbers a taken name, and drops the emptied page", () => {
    const r = record([click("#a", "Go", "Home", 0), click("#b", "Help", "Home", 1000)]);
    const nav: RecordedPage = {
      fileName: "Nav.component.vqmx",
      filePath: `${PAGE_DIR}/web/Nav.component.vqmx`,
      metaData: {},
      elements: [
        { name: "Go", locatorType: "CSS", locator: "#a" },
        { name: "Help", locatorType: "CSS", locator: "#other" },
      ],
    };
    const moved = moveRecordedElements(r, r.pages[0], ["Go", "Help"], nav, PAGE_DIR);
    expect(lines(moved)).toEqual(["--Click on-- {{web > Nav > Go}}", "--Click on-- {{web > Nav > Help_1}}"]);
    expect(moved.pages.map((p) => [p.fileName, p.elements.map((e) => e.name)])).toEqual([
      ["Nav.component.vqmx", ["Go", "Help", "Help_1"]],
    ]);
  });

  it.each([
    ["Checkout", "component", `${PAGE_DIR}/web`, { path: `${PAGE_DIR}/web/Checkout.component.vqmx` }],
    ["1bad", "page", `${PAGE_DIR}/web`, { error: "1bad must start with an alphabet" }],
    ["a/b", "page", `${PAGE_DIR}/web`, { error: "a/b can only contain alphabets, numbers, _, -" }],
    ["Cart", "page", `${PROJECT}/test`, { error: "Choose a folder inside the page folder" }],
    ["Cart", "page", `${PAGE_DIR}/../test`, { error: "Choose a folder inside the page folder" }],
    ["Login", "component", `${PAGE_DIR}/web`, { error: "File Login already exists. Try a different file name." }],
    ["Home", "page", `${PAGE_DIR}/web`, { error: "File with name Home exists! Try a different file name." }],
  ])("a new %s %s in %s", (name, kind, folder, expected) => {
    const recorded = record([click("#a", "Go", "Home", 0)]).pages;
    const got = newPagePath(
      name,
      kind as "page" | "component",
      false,
      folder,
      PAGE_DIR,
      new Set([`${PAGE_DIR}/web/Login.page.vqmx`]),
      recorded,
    );
    expect(got.success ? { path: got.path } : { error: got.error }).toEqual(expected);
  });
});
