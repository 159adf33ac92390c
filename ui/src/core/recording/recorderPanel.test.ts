import { describe, expect, test } from "vitest";
import type { Step } from "../steps";
import type { RecordedPage, RecordedResult } from "./model";
import {
  type RecorderPanelAction,
  type RecorderPanelState,
  asksForConstants,
  initialRecorderPanel,
  recorderPanelReducer,
  recorderSpinner,
  recorderTarget,
  reviewSaveLabel,
} from "./recorderPanel";

const run = (actions: RecorderPanelAction[]) =>
  actions.reduce<RecorderPanelState>(recorderPanelReducer, initialRecorderPanel());

const check: Step = { key: "verify_text", name: "verify_text", parts: [] };
const nodeSteps: Step[] = [{ key: "click", name: "click", parts: [] }];
const windows = [
  { id: 1, tabs: [{ id: 1 }] },
  { id: 2, tabs: [{ id: 5 }, { id: 6 }] },
  { id: 3, tabs: [] },
];

describe("recorder panel state", () => {
  test.each<[string, RecorderPanelAction[], Partial<RecorderPanelState>]>([
    [
      "a template recorded at once leaves nothing pending",
      [{ type: "templateChosen", step: check, effect: { kind: "record", send: "reload" } }],
      { pending: undefined, picking: false },
    ],
    [
      "a template picked on the device waits for the element and starts picking",
      [{ type: "templateChosen", step: check, effect: { kind: "pick_on_device" } }],
      { pending: check, picking: true },
    ],
    [
      "a template picked in the browser waits without the device's picking",
      [{ type: "templateChosen", step: check, effect: { kind: "pick_element" } }],
      { pending: check, picking: false },
    ],
    [
      "the next recorded step ends the wait",
      [{ type: "templateChosen", step: check, effect: { kind: "page_title" } }, { type: "stepsArrived" }],
      { pending: undefined },
    ],
    ["another window takes its first tab", [{ type: "window", window: 2, windows }], { target: { window: 2, tab: 5 } }],
    ["a window without tabs takes tab 1", [{ type: "window", window: 3, windows }], { target: { window: 3, tab: 1 } }],
    [
      "a save clears the last error and the constants offer",
      [
        { type: "error", error: "Unable to connect to device!" },
        { type: "askConstants", ask: { urls: ["https://a.example"], others: [], hasEnvironment: true } },
        { type: "saveStarted" },
      ],
      { error: "", constants: undefined, saving: true },
    ],
    [
      "a failed save shows why and can be tried again",
      [{ type: "saveStarted" }, { type: "saveFailed", error: "disk full" }],
      { saving: false, error: "disk full" },
    ],
    [
      "a node's save hands its steps on to become functions",
      [{ type: "saveStarted" }, { type: "saved", nodeSteps }],
      { saving: false, nodeSteps },
    ],
    [
      "the comment: opened empty, typed, closed",
      [
        { type: "comment", text: "" },
        { type: "comment", text: "log in first" },
      ],
      { comment: "log in first" },
    ],
  ])("%s", (_, actions, want) => {
    const state = run(actions);
    for (const [key, value] of Object.entries(want)) expect(state[key as keyof RecorderPanelState]).toEqual(value);
  });

  test("the target follows the recorder until one is chosen", () => {
    const pages = { currentWindow: 4, currentTab: 2, currentFrame: undefined, allWindows: [] };
    expect(recorderTarget(initialRecorderPanel(), pages)).toEqual({ window: 4, tab: 2 });
    expect(recorderTarget(run([{ type: "tab", window: 1, tab: 3 }]), pages)).toEqual({ window: 1, tab: 3 });
  });
});

describe("recorder panel decisions", () => {
  test.each([
    ["literals recorded", { firstRecording: false, type: "steps", urls: 1, others: 0, hasEnvironment: true }, true],
    ["no environment yet", { firstRecording: false, type: "steps", urls: 0, others: 0, hasEnvironment: false }, true],
    ["nothing to offer", { firstRecording: false, type: "steps", urls: 0, others: 0, hasEnvironment: true }, false],
    ["the first recording", { firstRecording: true, type: "steps", urls: 2, others: 1, hasEnvironment: false }, false],
    ["a node's recording", { firstRecording: false, type: "nodes", urls: 2, others: 0, hasEnvironment: true }, false],
  ])("constants offered: %s", (_, o, want) => {
    expect(asksForConstants(o)).toBe(want);
  });

  test.each([
    ["opening_browser", false, "Opening browser..."],
    ["opening_browser", true, "Opening App..."],
    ["running_test", false, "Executing test..."],
    ["recording", false, undefined],
    [undefined, false, undefined],
  ])("spinner of %s (mobile %s)", (mode, mobile, want) => {
    expect(recorderSpinner(mode, mobile)).toBe(want);
  });

  const page = (unsaved: boolean) =>
    ({ name: "login", elements: [{ name: "user", unsaved }] }) as unknown as RecordedPage;
  test.each<[string, boolean, RecordedResult, string]>([
    ["steps only", false, { steps: [], pages: [page(false)], unMappedElements: [] }, "Save Steps"],
    ["new elements", false, { steps: [], pages: [page(true)], unMappedElements: [] }, "Save Pages and Steps"],
    [
      "unmapped elements",
      false,
      { steps: [], pages: [], unMappedElements: [{ name: "x" }] } as unknown as RecordedResult,
      "Save Pages and Steps",
    ],
    ["while saving", true, { steps: [], pages: [page(true)], unMappedElements: [] }, "Saving..."],
  ])("review save label: %s", (_, saving, result, want) => {
    expect(reviewSaveLabel(saving, result as RecordedResult)).toBe(want);
  });
});
