import { describe, expect, it } from "vitest";
import type { RecordedEvent } from "./model";
import { normalizeRecordedEvents } from "./normalize";

const ev = (action: string, time: number, extra: Partial<RecordedEvent> = {}): RecordedEvent => ({
  action,
  time,
  target: "#a",
  page: "P",
  ...extra,
});
const key = (k: string, time: number, extra: Partial<RecordedEvent> = {}) => ev("keydown", time, { key: k, ...extra });
const input = (value: string, time: number, extra: Partial<RecordedEvent> = {}) =>
  ev("input", time, { value, ...extra });
const brief = (list: RecordedEvent[]) => list.map((e) => [e.action, e.value ?? e.key ?? e.target ?? ""].join(":"));

describe("normalizeRecordedEvents", () => {
  it.each<[string, RecordedEvent[], string[]]>([
    ["sorts by time", [ev("click", 900, { target: "#b" }), ev("click", 100)], ["click:#a", "click:#b"]],
    [
      "skips input on check boxes and radios",
      [input("on", 1, { inputType: "checkbox" }), input("x", 2, { inputType: "radio" })],
      [],
    ],
    [
      "typing ab gives one input with the final value",
      [key("a", 1), input("a", 2), ev("keyup", 3), key("b", 4), input("ab", 5), ev("keyup", 6)],
      ["input:ab"],
    ],
    [
      "a key press followed by another action on the target stays",
      [key("Enter", 1), ev("click", 300)],
      ["keydown:Enter", "click:#a"],
    ],
    [
      "a key press whose input comes on another target stays",
      [key("a", 1), input("a", 2, { target: "#b" })],
      ["keydown:a", "input:a"],
    ],
    [
      "the look-ahead stops at an event on another target",
      [key("a", 1), ev("click", 300, { target: "#b" }), input("a", 600)],
      ["keydown:a", "click:#b", "input:a"],
    ],
    [
      "a modifier completed by the next event is dropped",
      [key("Shift", 1), key("A", 2, { shiftKey: true })],
      ["keydown:A"],
    ],
    [
      "Backspace completed by a deleting input is dropped",
      [key("Backspace", 1), ev("input", 2, { value: "", inputActionType: "deleteContentBackward" })],
      ["input:"],
    ],
    ["a click twice within 100 ms is one", [ev("click", 0), ev("click", 99)], ["click:#a"]],
    ["a click twice 100 ms apart is two", [ev("click", 0), ev("click", 100)], ["click:#a", "click:#a"]],
    ["other actions fold under 200 ms", [ev("contextmenu", 0), ev("contextmenu", 199)], ["contextmenu:#a"]],
    [
      "other actions 200 ms apart stay",
      [ev("contextmenu", 0), ev("contextmenu", 200)],
      ["contextmenu:#a", "contextmenu:#a"],
    ],
    [
      "a mousedown click repeat within 200 ms is dropped",
      [ev("click", 0), ev("click", 150, { payload: { mousedown: true } })],
      ["click:#a"],
    ],
    [
      "inputs on one target merge into the last value, else its inner text",
      [input("x", 0), ev("input", 900, { innerText: "typed" })],
      ["input:typed"],
    ],
    [
      "type_text values concatenate",
      [ev("type_text", 0, { target: undefined, value: "ab" }), ev("type_text", 900, { target: undefined, value: "c" })],
      ["type_text:abc"],
    ],
    [
      "the same URL opened twice in a row is one step",
      [
        ev("open_url", 0, { target: undefined, value: "http://a" }),
        ev("open_url", 5000, { target: undefined, value: "http://a" }),
      ],
      ["open_url:http://a"],
    ],
    [
      "two different URLs stay",
      [
        ev("open_url", 0, { target: undefined, value: "http://a" }),
        ev("open_url", 10, { target: undefined, value: "http://b" }),
      ],
      ["open_url:http://a", "open_url:http://b"],
    ],
    ["coordinate-mode switches leave nothing", [ev("set_custom_canvas", 0, { target: undefined })], []],
    ["a drop with nothing before it is ignored", [ev("drop", 0)], []],
  ])("%s", (_name, events, expected) => {
    expect(brief(normalizeRecordedEvents(events))).toEqual(expected);
  });

  it("names are cut to their first line and 30 characters; element types are mapped", () => {
    const out = normalizeRecordedEvents([
      ev("click", 0, { name: "Sign in\nnow", elementType: "BUTTON" }),
      ev("click", 500, { target: "#b", name: "x".repeat(31), elementType: "a" }),
      ev("click", 1000, { target: "#c", elementType: "input", inputType: "checkbox" }),
      ev("click", 1500, { target: "#d", elementType: "div" }),
    ]);
    expect(out.map((e) => [e.name, e.elementType])).toEqual([
      ["Sign in", "Button"],
      ["x".repeat(30) + "...", "Link"],
      [undefined, "Check Box"],
      [undefined, ""],
    ]);
  });

  it("a drop becomes the following event of the drag; normalising twice gives the same list", () => {
    const events = [ev("dragstart", 0), ev("drop", 50, { target: "#b" })];
    const once = normalizeRecordedEvents(events);
    expect(once).toHaveLength(1);
    expect(once[0].followingEvent?.target).toBe("#b");
    expect(normalizeRecordedEvents(events)).toEqual(once);
    expect(events[0].followingEvent).toBeUndefined();
  });

  it("a drag continuing where the last one ended merges; a click at its end point is dropped", () => {
    const move = (time: number, start: number[], end: number[], diff = [0, 0]) =>
      ev("click_and_move_on_element", time, {
        payload: {
          start: { x: start[0], y: start[1] },
          end: { x: end[0], y: end[1] },
          diff: { x: diff[0], y: diff[1] },
        },
      });
    const out = normalizeRecordedEvents([
      move(0, [1, 1], [50, 50]),
      move(1000, [65, 55], [90, 90], [8, 3]),
      ev("click_at_point_on_element", 2000, { payload: { x: 90, y: 90 } }),
      move(3000, [200, 200], [300, 300]),
    ]);
    expect(out.map((e) => (e.payload as { end?: unknown }).end)).toEqual([
      { x: 90, y: 90 },
      { x: 300, y: 300 },
    ]);
  });
});
