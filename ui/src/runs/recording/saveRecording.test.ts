import { describe, expect, it } from "vitest";
import { FileType } from "../../core/fileTypes";
import { assignRecordedElements } from "../../core/recording/elements";
import type { RandomSource, RecordedEvent, RecordedPage } from "../../core/recording/model";
import { normalizeRecordedEvents } from "../../core/recording/normalize";
import { PROJECT, fixtureProject } from "../../core/testing/fixtureProject";
import { type SaveInput, UNSAVED_ELEMENTS_LEFT, saveNamedConstants, saveRecording } from "./saveRecording";

const PAGE_DIR = `${PROJECT}/page`;
const TEST = { name: "login.web.tc.vqmx", path: `${PROJECT}/test/login.web.tc.vqmx`, type: FileType.TEST_CASE };
const random: RandomSource = { int: () => 1, id: (n) => "q".repeat(n) };
const LOGIN: RecordedPage = {
  fileName: "Login.page.vqmx",
  filePath: `${PAGE_DIR}/Login.page.vqmx`,
  metaData: {},
  elements: [{ name: "user", locatorType: "CSS", locator: "#user" }],
};
const ev = (e: Partial<RecordedEvent> & { action: string }, time: number): RecordedEvent => ({ time, ...e });
const EVENTS = [
  ev({ action: "open_url", value: "https://shop.test/login", page: "Login" }, 0),
  ev({ action: "click", target: "#user", locatorType: "CSS", name: "user", page: "Login" }, 1000),
  ev({ action: "click", target: "#go", locatorType: "CSS", name: "Go", page: "Login" }, 2000),
  ev({ action: "click", target: "#buy", locatorType: "CSS", name: "Buy", page: "Cart" }, 3000),
];
const recording = (events: RecordedEvent[]) =>
  assignRecordedElements({
    actions: normalizeRecordedEvents(events.map((e) => ({ ...e }))),
    project: { pageDir: PAGE_DIR, testType: "web", pages: [structuredClone(LOGIN)] },
    random,
  });

function setup() {
  const project = fixtureProject({ [TEST.path]: ">>summary: Login\n\n--Open URL-- [[https://shop.test/]] \n" });
  const calls: string[] = [];
  const env = {
    pfs: project.pfs,
    projectDir: PROJECT,
    projectId: "p1",
    random,
    trackEvent: (n: string) => calls.push(`event ${n}`),
    clearFirstRecording: () => calls.push("first-recording cleared"),
    suggestFunctionReuse: (a: { filePath: string }) => calls.push(`suggest ${a.filePath}`),
  };
  const text = (path: string) => {
    const b = project.fs.files.get(path);
    return b === undefined ? undefined : new TextDecoder().decode(b);
  };
  return { ...project, env, calls, text };
}
const input = (over: Partial<SaveInput> = {}): SaveInput => ({
  type: "steps",
  result: recording(EVENTS),
  deletedStepIndexes: [],
  actions: EVENTS,
  test: TEST,
  ...over,
});

describe("saveRecording", () => {
  it("writes the pages, then appends the steps with named URLs, then offers function reuse", async () => {
    const { env, calls, text } = setup();
    const named = { urls: [{ value: "https://shop.test/login", name: "LOGIN" }], constants: [], constantFile: "" };
    const r = await saveRecording(env, input({ named }));
    expect(r).toEqual({ success: true, data: { steps: 4 } });
    expect(text(`${PAGE_DIR}/Login.page.vqmx`)).toContain("==user;CSS;#user;Input;[];[];[];;==\n");
    expect(text(`${PAGE_DIR}/Login.page.vqmx`)).toContain("==Go;CSS;#go;;[];[Go];[];;==\n");
    expect(text(`${PAGE_DIR}/web/Cart.page.vqmx`)).toBe(
      ">>summary: \n>>recorderName: Cart\n\n==Buy;CSS;#buy;;[];[Buy];[Cart];;==\n",
    );
    expect(
      text(TEST.path)!
        .split("\n")
        .filter((l) => l.startsWith("--")),
    ).toEqual([
      "--Open URL-- [[https://shop.test/]] ",
      "--Open URL-- ::urls.LOGIN:: ",
      "--Click on-- {{Login > user}} ",
      "--Click on-- {{Login > Go}} ",
      "--Click on-- {{web > Cart > Buy}} ",
    ]);
    expect(calls).toEqual(["event save_pages_and_steps_clicked", "first-recording cleared", `suggest ${TEST.path}`]);
  });

  it("three kept steps save without the reuse suggestion; deleted steps leave their new elements out", async () => {
    const { env, calls, text } = setup();
    const r = await saveRecording(env, input({ deletedStepIndexes: [3] }));
    expect(r).toEqual({ success: true, data: { steps: 3 } });
    expect(text(`${PAGE_DIR}/web/Cart.page.vqmx`)).toBeUndefined();
    expect(calls.some((c) => c.startsWith("suggest"))).toBe(false);
  });

  it("an unmapped element left writes nothing", async () => {
    const { env, fs } = setup();
    const before = new Map(fs.files);
    const events = [
      ev({ action: "click", target: "#menu", locatorType: "CSS", name: "Menu", page: "Home" }, 0),
      ev({ action: "click", target: "#menu", locatorType: "CSS", name: "Menu", page: "Search" }, 1000),
    ];
    const r = await saveRecording(env, input({ result: recording(events), actions: events }));
    expect(r).toEqual({ success: false, error: UNSAVED_ELEMENTS_LEFT });
    expect(fs.files).toEqual(before);
  });

  it("a failed page write stops before the test is written", async () => {
    const { env, fs, text } = setup();
    const test = text(TEST.path);
    fs.failWrites.set(`${PAGE_DIR}/web/Cart.page.vqmx`, "disk full");
    const r = await saveRecording(env, input());
    expect(r.success ? "" : r.error).toContain(`${PAGE_DIR}/web/Cart.page.vqmx`);
    expect(text(TEST.path)).toBe(test);
  });

  it("a picked element is appended to its page, or re-picked into an existing one", async () => {
    const page = { name: "Login.page.vqmx", path: `${PAGE_DIR}/Login.page.vqmx`, type: FileType.PAGE };
    const pick = [ev({ action: "click", target: "#remember", locatorType: "CSS", name: "Remember me" }, 0)];
    const base = { type: "element" as const, result: { steps: [], pages: [], unMappedElements: [] }, actions: pick };
    const added = setup();
    expect(await saveRecording(added.env, input({ ...base, page }))).toEqual({
      success: true,
      data: { steps: 0, element: "Login > Remember_me" },
    });
    expect(added.text(page.path)).toContain("==Remember_me;CSS;#remember;;[];[Remember_me];[];;==");
    const again = setup();
    await saveRecording(again.env, input({ ...base, page, updateElement: "user" }));
    expect(again.text(page.path)).toContain("==user;CSS;#remember;;[];[];[];;==");
    expect(again.text(page.path)).not.toContain("#user;");
  });

  it("stores named values in the URL constants and the chosen constants file", async () => {
    const { pfs, text } = setup();
    const r = await saveNamedConstants(pfs, PROJECT, {
      urls: [{ value: "https://shop.test/login", name: "LOGIN" }],
      constants: [
        { value: "bob", name: "user" },
        { value: "skip", name: "" },
      ],
      constantFile: "login",
    });
    expect(r.success).toBe(true);
    expect(JSON.parse(text(`${PROJECT}/global-data/urls.const.vqmx`)!)).toEqual([
      {
        environments: ["default"],
        isDefault: true,
        constants: [{ name: "LOGIN", type: "url", value: "https://shop.test/login" }],
      },
    ]);
    expect(JSON.parse(text(`${PROJECT}/global-data/constants/login.const.vqmx`)!)[0].constants).toEqual([
      { name: "user", type: "text", value: "bob" },
    ]);
  });
});
