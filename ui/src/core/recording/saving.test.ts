import { describe, expect, it } from "vitest";
import { serializeStep } from "../testCase";
import { PROJECT, fixtureProject } from "../testing/fixtureProject";
import { assignRecordedElements } from "./elements";
import type { RandomSource, RecordedEvent, RecordedPage } from "./model";
import { normalizeRecordedEvents } from "./normalize";
import { keepReferencedElements, moveUnmappedElement, pickRecordedElement, writeRecordedPages } from "./saving";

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
const text = (b: Uint8Array | undefined) => new TextDecoder().decode(b);
const CONFLICTED =
  ">>summary: p\n\n<<<<<<< HEAD\n==user;CSS;#a;;[];[];[];;==\n=======\n==user;CSS;#b;;[];[];[];;==\n>>>>>>> x\n";

describe("saving a recording", () => {
  it("keeps only the elements of steps that are not deleted", () => {
    const r = record([click("#a", "A", "Home", 0), click("#b", "B", "Home", 1000), click("#c", "C", "Other", 2000)]);
    const kept = keepReferencedElements(r, [1, 2], PAGE_DIR);
    expect(kept.pages.map((p) => [p.fileName, p.elements.map((e) => e.name)])).toEqual([["Home.page.vqmx", ["A"]]]);
  });

  it("an unmapped element moved to a page is referenced there", () => {
    const r = record([click("#m", "Menu", "Home", 0), click("#m", "Menu", "Search", 1000)]);
    const target: RecordedPage = {
      fileName: "Nav.component.vqmx",
      filePath: `${PAGE_DIR}/web/Nav.component.vqmx`,
      metaData: {},
      elements: [],
      unsaved: true,
    };
    const moved = moveUnmappedElement(r, r.unMappedElements[0], target, PAGE_DIR);
    expect(moved.unMappedElements).toEqual([]);
    expect(moved.steps.map((s) => serializeStep(s).trim())).toEqual([
      "--Click on-- {{web > Nav > Menu}}",
      "--Click on-- {{web > Nav > Menu}}",
    ]);
    expect(moved.pages.find((p) => p.filePath === target.filePath)?.elements.map((e) => e.name)).toEqual(["Menu"]);
  });

  it("writes new elements over the page as it is on disk now", async () => {
    const { pfs, fs } = fixtureProject();
    const login = `${PAGE_DIR}/Login.page.vqmx`;
    const page: RecordedPage = {
      fileName: "Login.page.vqmx",
      filePath: login,
      metaData: {},
      elements: [{ name: "remember", locatorType: "CSS", locator: "#rem", unsaved: true }],
    };
    // The user added an element to the page while recording.
    const before = text(fs.files.get(login));
    fs.files.set(login, new TextEncoder().encode(before.replace("==row;", "==extra;CSS;#x;;[];[];[];;==\n==row;")));
    expect(await writeRecordedPages({ pfs, projectDir: PROJECT }, [page])).toEqual([]);
    const after = text(fs.files.get(login));
    expect(after).toContain("==extra;CSS;#x;");
    expect(after).toContain("==remember;CSS;#rem;");
    expect(after).toContain("^^login(name:text, pass:text)");
  });

  it.each([
    [
      "cannot be read",
      (fs: ReturnType<typeof fixtureProject>["fs"], path: string) => {
        const read = fs.readTextFile.bind(fs);
        fs.readTextFile = (p) => (p === path ? Promise.reject(new Error("Input/output error (os error 5)")) : read(p));
      },
    ],
    [
      "holds conflict markers",
      (fs: ReturnType<typeof fixtureProject>["fs"], path: string) =>
        fs.files.set(path, new TextEncoder().encode(CONFLICTED)),
    ],
  ])("leaves a page that %s as it is, and says so", async (_, spoil) => {
    const { pfs, fs } = fixtureProject();
    const login = `${PAGE_DIR}/Login.page.vqmx`;
    spoil(fs, login);
    const before = fs.files.get(login);
    const page: RecordedPage = {
      fileName: "Login.page.vqmx",
      filePath: login,
      metaData: {},
      elements: [{ name: "remember", locatorType: "CSS", locator: "#rem", unsaved: true }],
    };
    expect(await writeRecordedPages({ pfs, projectDir: PROJECT }, [page])).toEqual([login]);
    expect(fs.files.get(login)).toBe(before);
  });

  it.each([
    ["#user", undefined, "Element is already present in the page. Element name: user"],
    ["#new", undefined, "Name_field"],
    ["#user", "userAgain", "userAgain"],
  ])("picking %s as %j", async (target, name, expected) => {
    const { pfs } = fixtureProject();
    const r = await pickRecordedElement(
      { pfs, projectDir: PROJECT },
      { filePath: `${PAGE_DIR}/Login.page.vqmx` },
      { action: "click", target, name: "Name field" },
      random,
      name,
    );
    expect(r.success ? r.data.name : r.error).toBe(expected);
  });
});
