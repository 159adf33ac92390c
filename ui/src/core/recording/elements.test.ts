import { describe, expect, it } from "vitest";
import { serializeStep } from "../testCase";
import { type ProjectPages, assignRecordedElements } from "./elements";
import { recordedEventToSteps } from "./eventToSteps";
import { type RandomSource, type RecordedEvent, type RecordedPage, emptyRecorderState } from "./model";
import { normalizeRecordedEvents } from "./normalize";

const PAGE_DIR = "/p/page";
const random: RandomSource = { int: () => 5, id: (n) => "z".repeat(n) };
const page = (file: string, elements: RecordedPage["elements"], recorderName?: string): RecordedPage => ({
  fileName: file.slice(file.lastIndexOf("/") + 1),
  filePath: `${PAGE_DIR}/${file}`,
  metaData: recorderName ? { recorderName } : {},
  elements,
});
const project = (...pages: RecordedPage[]): ProjectPages => ({ pageDir: PAGE_DIR, testType: "web", pages });
const LOGIN = page("web/Login.page.vqmx", [
  {
    name: "user",
    locatorType: "CSS",
    locator: "#user",
    backupLocators: [{ locatorType: "XPATH", locator: "//input[1]" }],
  },
  { name: "submit", locatorType: "CSS", locator: "#go", recorderLabels: ["Sign_in"] },
]);
const SHARED = page("web/common/Header.component.vqmx", [{ name: "logo", locatorType: "CSS", locator: ".logo" }]);

let t = 0;
const click = (
  target: string,
  name: string,
  pageName = "Login",
  extra: Partial<RecordedEvent> = {},
): RecordedEvent => ({
  action: "click",
  target,
  locatorType: "CSS",
  name,
  page: pageName,
  time: (t += 1000),
  ...extra,
});
const run = (events: RecordedEvent[], pages = project(LOGIN, SHARED), extra = {}) =>
  assignRecordedElements({ actions: normalizeRecordedEvents(events), project: pages, random, ...extra });
const lines = (r: ReturnType<typeof run>) => r.steps.map((s) => serializeStep(s).trim());
const names = (r: ReturnType<typeof run>) =>
  Object.fromEntries(
    r.pages.map((p) => [p.filePath.slice(PAGE_DIR.length + 1), p.elements.filter((e) => e.unsaved).map((e) => e.name)]),
  );

describe("assignRecordedElements", () => {
  it.each<[string, RecordedEvent, string]>([
    ["by name and locator", click("#user", "user"), "web > Login > user"],
    ["by a recorder label", click("#go", "Sign in"), "web > Login > submit"],
    ["by the element's backup locator", click("//input[1]", "user"), "web > Login > user"],
    [
      "by one of the event's backup locators",
      click("#other", "user", "Login", { backupLocators: [{ locatorType: "CSS", locator: "#user" }] }),
      "web > Login > user",
    ],
    ["by its locator under another label", click("#go", "Continue"), "web > Login > submit"],
    ["taken over from another page", click(".logo", "logo"), "web > common > Header > logo"],
    ["a taken name on the page gets a number", click("#user2", "user"), "web > Login > user_1"],
  ])("finds or creates the element %s", (_n, event, reference) => {
    expect(lines(run([event]))[0]).toBe(`--Click on-- {{${reference}}}`);
  });

  it("new pages and elements are unsaved and carry the recorder's names", () => {
    const r = run([click("#buy", "Buy now!", "Product Page")]);
    expect(r.pages).toHaveLength(1);
    expect(r.pages[0]).toMatchObject({
      fileName: "Product_Page.page.vqmx",
      filePath: `${PAGE_DIR}/web/Product_Page.page.vqmx`,
      unsaved: true,
      metaData: { recorderName: "Product Page" },
    });
    expect(r.pages[0].elements).toEqual([
      {
        name: "Buy_now",
        locatorType: "CSS",
        locator: "#buy",
        elementType: "",
        unsaved: true,
        backupLocators: [],
        recorderLabels: ["Buy_now"],
        pageLabels: ["Product Page"],
      },
    ]);
    expect(lines(r)).toEqual(["--Click on-- {{web > Product_Page > Buy_now}}"]);
  });

  it("a page is found by its recorder name; project pages are never changed", () => {
    const cart = page("web/Cart.page.vqmx", [], "My Cart");
    const pages = project(LOGIN, cart);
    const r = run([click("#pay", "Pay", "My Cart")], pages);
    expect(names(r)).toEqual({ "web/Cart.page.vqmx": ["Pay"] });
    expect(cart.elements).toEqual([]);
  });

  it("an element met on two pages becomes unmapped and both steps name it under __unnamed__", () => {
    const r = run([click("#menu", "Menu", "Home"), click("#menu", "Menu", "Search")]);
    expect(r.unMappedElements.map((e) => e.name)).toEqual(["Menu"]);
    expect(r.pages).toEqual([]);
    expect(lines(r)).toEqual(["--Click on-- {{__unnamed__ > Menu}}", "--Click on-- {{__unnamed__ > Menu}}"]);
  });

  it("a rename given in the dialog names the new element and its later uses", () => {
    const renamedElements = [{ currentValue: "web > Cart > Pay", newValue: "web > Cart > payButton" }];
    const r = run([click("#pay", "Pay", "Cart"), click("#pay", "Pay", "Cart", { time: (t += 5000) })], undefined, {
      renamedElements,
    });
    expect(lines(r)).toEqual(["--Click on-- {{web > Cart > payButton}}", "--Click on-- {{web > Cart > payButton}}"]);
  });

  it("with save-as-new, saved elements are not reused", () => {
    const r = run([click("#user", "user")], undefined, { saveAsNewElements: true });
    expect(lines(r)).toEqual(["--Click on-- {{web > Login > user_1}}"]);
  });

  it("steps are numbered without comments; messages become comments", () => {
    const r = run([
      click("#user", "user"),
      { action: "note", message: "then log in", time: (t += 1000) },
      click("#go", "Sign in"),
    ]);
    expect(r.steps.map((s) => [s.key, s.index])).toEqual([
      ["click_on_element", 0],
      ["comment", undefined],
      ["click_on_element", 1],
    ]);
  });

  it("a missing page name is drawn once and kept on later passes", () => {
    const events = [click("#x", "X", undefined as unknown as string, { page: undefined })];
    expect(lines(run(events))).toEqual(lines(run(events)));
    expect(lines(run(events))[0]).toBe("--Click on-- {{web > page_zzzzzz > X}}");
  });

  it("keeps a screenshot only when its file exists", () => {
    const r = run(
      [click("#a", "A", "P", { screenshot: "s1" }), click("#b", "B", "P", { screenshot: "s2" })],
      undefined,
      {
        screenshotPath: (n: string) => (n === "s1" ? `/snaps/${n}.png` : undefined),
      },
    );
    expect(r.pages[0].elements.map((e) => e.screenshot)).toEqual(["/snaps/s1.png", undefined]);
  });

  it("a swap puts the chosen element (or a call on it) in place of the recorded one", () => {
    const swappedElements = new Map([[0, { "Page element": "web > Login > row (n)", n: "constants.rows.first" }]]);
    const r = run([click("#r", "row")], undefined, { swappedElements });
    expect(lines(r)).toEqual(["--Click on-- {{web > Login > row}}(( n: ::constants.rows.first ))"]);
  });
});

describe("recordedEventToSteps", () => {
  const ctx = { project: project(LOGIN), random };
  it("adds window, tab and frame switches before the event", () => {
    let state = emptyRecorderState();
    const out: string[][] = [];
    for (const e of [
      click("#user", "user"),
      click("#user", "user", "Login", { tabId: 2 }),
      click("#user", "user", "Login", { tabId: 2, frameName: "pay" }),
      click("#user", "user", "Login", { tabId: 2 }),
      click("#user", "user", "Login", { windowId: 2 }),
    ]) {
      const r = recordedEventToSteps(e, state, ctx);
      state = r.state;
      out.push(lines(r.result));
    }
    expect(out[4]).toEqual([
      "--Click on-- {{web > Login > user}}",
      "--Switch to tab with index-- [[2]]",
      "--Click on-- {{web > Login > user}}",
      "--Switch to iframe-- {{}}",
      "--Click on-- {{web > Login > user}}",
      "--Switch to parent frame--",
      "--Click on-- {{web > Login > user}}",
      "--Switch to window with index-- [[2]]",
      "--Click on-- {{web > Login > user}}",
    ]);
    expect(state.pageStates).toMatchObject({ currentWindow: 2, currentTab: 1, currentFrame: undefined });
  });

  it("a frame registered by frame_attached is the element of the later switch", () => {
    let state = emptyRecorderState();
    let result;
    for (const e of [
      click("iframe#pay", "payment", "Checkout", { action: "frame_attached", payload: { frameName: "pay" } }),
      click("#card", "card", "Checkout", { frameName: "pay" }),
    ])
      ({ state, result } = recordedEventToSteps(e, state, ctx));
    expect(lines(result!)).toEqual([
      "--Switch to iframe-- {{web > Checkout > payment}}",
      "--Click on-- {{web > Checkout > card}}",
    ]);
  });
});
