import { describe, expect, it } from "vitest";
import { serializeStep } from "../testCase";
import { keyCombinationOf, recordedActionsToSteps } from "./actionSteps";
import type { RandomSource, RecordedEvent } from "./model";
import { stepOf } from "./model";

const random: RandomSource = { int: (min) => min + 7, id: (n) => "r".repeat(n) };
const EL = "web > Login > user";
const line = (action: RecordedEvent, extra: { frames?: Map<string, string>; following?: string } = {}) => {
  const step = recordedActionsToSteps({
    action,
    position: 4,
    frames: extra.frames ?? new Map(),
    element: EL,
    followingElement: extra.following,
    random,
  });
  return step ? serializeStep(step).trim() : undefined;
};
const e = (action: string, extra: Partial<RecordedEvent> = {}): RecordedEvent => ({ action, ...extra });

describe("recordedActionsToSteps", () => {
  it.each<[RecordedEvent, string | undefined]>([
    [e("frame_attached"), undefined],
    [e("comment", { payload: "check totals" }), "#check totals"],
    [e("dismiss_dialog"), "--Dismiss Dialog--"],
    [e("open_url", { value: "https://shop.test/" }), "--Open URL-- [[https://shop.test/]]"],
    [e("open_url", { value: "chrome://newtab/" }), undefined],
    [e("open_url"), undefined],
    [
      e("set_storage_state", { payload: { customData: { fileName: "admin" } } }),
      "::isDataPresent_4 = --Load storage state from file if present-- [[admin]]",
    ],
    [
      e("get_storage_state", { payload: { customData: { fileName: "admin" } } }),
      "--Save storage state to file-- [[admin]]",
    ],
    [
      e("add_cookie", { payload: { success: true, customData: { name: "k", value: "v", url: "https://a" } } }),
      "--Set cookie value-- [[https://a]] [[k]] [[v]]",
    ],
    [e("add_cookie", { payload: { success: false, error: "bad" } }), undefined],
    [e("click"), `--Click on-- {{${EL}}}`],
    [e("contextmenu"), `--Right Click on-- {{${EL}}}`],
    [e("click_at_point_on_element", { payload: { x: 3, y: 9 } }), `--Click at point-- [[3]] [[9]] --on-- {{${EL}}}`],
    [
      e("click_and_move_on_element", { payload: { start: { x: 1, y: 2 }, end: { x: 30, y: 40 } } }),
      `--Click and hold at point-- [[1]] [[2]] --move to-- [[30]] [[40]] --on-- {{${EL}}} --and release--`,
    ],
    [
      e("click_and_move_on_element", { payload: { start: { x: 1, y: 2 } } }),
      "#Click and move without destination point!",
    ],
    [e("input", { value: "a\nb" }), `--Input value-- [[a\\nb]] --in-- {{${EL}}}`],
    [e("keydown", { key: "Enter", ctrlKey: true }), `--Press keyboard keys-- [[Control + Enter]] --on-- {{${EL}}}`],
    [e("press_keys", { key: "Escape" }), "--Press keyboard keys-- [[Escape]]"],
    [e("type_text", { value: "hello" }), "--Type text-- [[hello]]"],
    [e("file_input", { value: '["a.png","b.png"]' }), `--Set input files-- {[[[a.png]],[[b.png]]]} --on-- {{${EL}}}`],
    [e("file_input"), `--Set input files-- {[[[]]]} --on-- {{${EL}}}`],
    [e("select_value", { value: "Blue" }), `--Select value-- [[Blue]] --in-- {{${EL}}}`],
    [e("verify_page_title", { pageTitle: "Shop" }), "--Verify if title of page is equal to-- [[Shop]]"],
    [
      e("verify_element_text", { innerText: "Total\n12" }),
      `--Verify if text of-- {{${EL}}} --is equal to-- [[Total 12]]`,
    ],
    [e("visual_compare_page"), "--Visually compare page to snapshot with label-- [[snapshot_107]]"],
    [e("hover_on_element"), `--Hover on-- {{${EL}}}`],
    [e("mobile.tap_on_element"), `--Tap on-- {{${EL}}}`],
    [
      e("mobile.is_element_visible"),
      `::isVisible_4 = --Is element-- {{${EL}}} --visible within-- [[30000]] --milliseconds--`,
    ],
    [e("mobile.input_value", { value: "x" }), `--Input value-- [[x]] --in-- {{${EL}}}`],
    [e("mobile.switch_to_webview"), "--Switch to Web View--"],
    [e("mobile.shake"), '#{"action":"mobile.shake"}'],
    [e("mystery", { value: "1" }), '#{"action":"mystery","value":"1"}'],
  ])("%j", (action, expected) => expect(line(action)).toBe(expected));

  it("a drag names the drop's element", () => {
    expect(line(e("dragstart"), { following: "web > Cart > bin" })).toBe(
      `--Drag-- {{${EL}}} --and drop on-- {{web > Cart > bin}}`,
    );
  });

  it("element parameters become a call on the element", () => {
    expect(line(e("click", { params: { row: "3", col: "" } }))).toBe(`--Click on-- {{${EL}}}(( row: 3, col: 1 ))`);
  });

  it("a ready frame switch takes the registered frame element", () => {
    const frames = new Map([["1__2__pay", "web > Checkout > payFrame"]]);
    const action = e("switch_to_iframe", {
      step: stepOf("switch_to_iframe"),
      frame: { windowId: 1, tabId: 2, frameName: "pay" },
    });
    expect(line(action, { frames })).toBe("--Switch to iframe-- {{web > Checkout > payFrame}}");
  });

  it("fieldValues fill the free parts in order", () => {
    expect(line(e("wait_time", { fieldValues: ["2500"] }))).toBe("--Wait for-- [[2500]] --milliseconds--");
  });
});

describe("keyCombinationOf", () => {
  it.each<[Partial<RecordedEvent>, string]>([
    [{ key: "a" }, "a"],
    [{ keyCode: "KeyA" }, "KeyA"],
    [{ key: "a", shiftKey: true, ctrlKey: true }, "Control + Shift + a"],
    [{ key: "Shift", shiftKey: true, metaKey: true }, "Meta + Shift"],
    [{ key: "x", altKey: true, metaKey: true, shiftKey: true, ctrlKey: true }, "Meta + Control + Alt + Shift + x"],
  ])("%j gives %j", (event, text) => expect(keyCombinationOf({ action: "keydown", ...event })).toBe(text));
});
