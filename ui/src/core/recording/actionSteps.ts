// One recorded action as one catalogue step: which template, and which of its parts the event fills.
import type { Step, StepPart } from "../steps";
import { type RandomSource, type RecordedEvent, commentStep, stepOf, templateOf } from "./model";
import { clickPoint, dragPoints, urlOfEvent } from "./normalize";
import { asText as text } from "../guards";

export const ModifierKeys = ["Shift", "Alt", "Control", "Meta"] as const;
const FLAG: Record<(typeof ModifierKeys)[number], keyof RecordedEvent> = {
  Shift: "shiftKey",
  Alt: "altKey",
  Control: "ctrlKey",
  Meta: "metaKey",
};

/** "Control + Shift + a": the key, with each other pressed modifier put in front in turn. */
export function keyCombinationOf(e: RecordedEvent): string {
  let text = e.key ?? e.keyCode ?? "";
  for (const m of ModifierKeys) if (e[FLAG[m]] === true && m !== text) text = `${m} + ${text}`;
  return text;
}

const payloadOf = (e: RecordedEvent): Record<string, unknown> =>
  e.payload && typeof e.payload === "object" ? e.payload : {};
const customDataOf = (e: RecordedEvent): Record<string, unknown> => {
  const c = payloadOf(e).customData;
  return c && typeof c === "object" ? (c as Record<string, unknown>) : {};
};
const flat = (v: string | undefined) => (v ?? "").replace(/\r?\n/g, " ");

/** A step whose return variable is named by its placeholder and the action's position. */
function withReturn(step: Step | undefined, position: number): Step | undefined {
  if (step?.returnData)
    step.returnData = { ...step.returnData, varName: `${step.returnData.placeHolder ?? "value"}_${position}` };
  return step;
}

const firstElementPart = (step: Step) => step.parts.findIndex((p) => p.type === "element");

/** The element part as a call on the element with one labelled part per parameter. */
export function elementCall(reference: string, params: Record<string, string>): StepPart {
  return {
    type: "element",
    content: reference,
    customFunction: {
      key: "element",
      name: reference,
      parts: [
        { type: "element", placeholder: "Page element", content: reference },
        ...Object.entries(params).map(([k, v]) => ({
          type: "text",
          placeholder: k,
          content: v || "1",
          showLabel: true,
        })),
      ],
    },
  };
}

const MOBILE_ELEMENT_KEYS = new Set([
  "mobile.verify_if_element_present",
  "mobile.verify_if_element_visible",
  "mobile.wait_for_element_visible",
  "mobile.wait_for_element",
  "mobile.vertical_scroll_element",
  "mobile.horizontal_scroll_element",
  "mobile.swipe_up_on_element",
  "mobile.swipe_down_on_element",
  "mobile.swipe_left_on_element",
  "mobile.swipe_right_on_element",
  "mobile.tap_on_element",
  "mobile.clear_text",
]);

export function mobileActionToStep(e: RecordedEvent, position: number, element: string | undefined): Step {
  const key = e.action;
  const el = element ?? "";
  let step: Step | undefined;
  if (MOBILE_ELEMENT_KEYS.has(key)) step = stepOf(key, { 1: el });
  else if (key === "mobile.is_element_visible" || key === "mobile.is_element_present")
    step = withReturn(stepOf(key, { 1: el, 3: "30000" }), position);
  else if (key === "mobile.verify_element_text") step = stepOf(key, { 1: el, 3: flat(e.innerText) });
  else if (key === "mobile.input_value") step = stepOf(key, { 1: text(e.value), 3: el });
  else if (key === "mobile.type_text") step = stepOf(key, { 1: text(e.value) });
  else if (key === "mobile.switch_to_webview" || key === "mobile.switch_to_native_app") step = stepOf(key);
  return step ?? commentStep(JSON.stringify(stripped(e)));
}

/** The event as the recorder sent it, without what the interface attached. */
function stripped(e: RecordedEvent): RecordedEvent {
  const { drawn: _d, followingEvent: _f, ...rest } = e;
  return rest;
}

const PARAM_ACTIONS = new Set(["click", "contextmenu", "input", "keydown", "dragstart", "file_input"]);

export interface ActionStepInput {
  action: RecordedEvent;
  position: number;
  /** Frame elements registered by window, tab and frame name. */
  frames: ReadonlyMap<string, string>;
  /** The element's page reference, when the action has one. */
  element?: string;
  /** The drop's element of a drag. */
  followingElement?: string;
  random: RandomSource;
}

export const frameKey = (windowId: number, tabId: number, frameName: string) => `${windowId}__${tabId}__${frameName}`;

export function recordedActionsToSteps(input: ActionStepInput): Step | undefined {
  const { action: e, position, element, random } = input;
  const el = element ?? "";
  if (e.step) {
    const step = { ...e.step, parts: e.step.parts.map((p) => ({ ...p })) };
    if (step.key === "switch_to_iframe" && e.frame) {
      const frame = input.frames.get(frameKey(e.frame.windowId, e.frame.tabId, e.frame.frameName));
      if (frame !== undefined && step.parts[1]) step.parts[1].content = frame;
    }
    return step;
  }
  if (e.action.startsWith("mobile.")) return mobileActionToStep(e, position, element);
  let step: Step | undefined;
  switch (e.action) {
    case "frame_attached":
      return undefined;
    case "comment":
      return commentStep(typeof e.payload === "string" ? e.payload : text(e.message ?? e.value));
    case "dismiss_dialog":
      return stepOf("dismiss_dialog");
    case "open_url": {
      const url = urlOfEvent(e);
      if (!url || url.includes("chrome://newtab") || url.includes("edge://newtab")) return undefined;
      return stepOf("open_url", { 1: url });
    }
    case "set_storage_state":
      return withReturn(stepOf("load_storage_state", { 1: text(customDataOf(e).fileName) }), position);
    case "get_storage_state":
      return stepOf("save_storage_state", { 1: text(customDataOf(e).fileName) });
    case "add_cookie": {
      const p = payloadOf(e);
      if (p.success === false) return undefined;
      const c = { ...customDataOf(e), ...p };
      return stepOf("set_cookie_value", { 1: text(c.url), 2: text(c.name), 3: text(c.value) });
    }
    case "click":
      step = stepOf("click_on_element", { 1: el });
      break;
    case "contextmenu":
      step = stepOf("right_click_on_element", { 1: el });
      break;
    case "click_at_point_on_element":
    case "right_click_at_point_on_element": {
      const at = clickPoint(e);
      step = stepOf(e.action, { 1: text(at?.x), 2: text(at?.y), 4: el });
      break;
    }
    case "click_and_move_on_element": {
      const { start, end } = dragPoints(e);
      if (!start || !end) return commentStep("Click and move without destination point!");
      step = stepOf("click_at_point_on_element_and_move", {
        1: String(start.x),
        2: String(start.y),
        4: String(end.x),
        5: String(end.y),
        7: el,
      });
      break;
    }
    case "input":
      step = stepOf("input_value", { 1: text(e.value).replace(/\n/g, "\\n"), 3: el });
      break;
    case "keydown":
      step = stepOf("press_keys_on_element", { 1: keyCombinationOf(e), 3: el });
      break;
    case "press_keys":
      return stepOf("press_keys", { 1: keyCombinationOf(e) });
    case "type_text":
      return stepOf("type_text", { 1: text(e.value) });
    case "dragstart":
      step = stepOf("drag_and_drop_on_element", { 1: el, 3: input.followingElement ?? "" });
      break;
    case "file_input": {
      let files: unknown[] = [""];
      try {
        const parsed = e.value ? JSON.parse(e.value) : undefined;
        if (Array.isArray(parsed)) files = parsed;
      } catch {
        files = [e.value];
      }
      step = stepOf("set_input_files", { 1: files.map((f) => `[[${text(f)}]]`).join(","), 3: el });
      break;
    }
    case "select_value":
      step = stepOf("select_value", { 1: text(e.value), 3: el });
      break;
    default:
      step = otherStep(e, el, random);
  }
  if (!step) return commentStep(JSON.stringify(stripped(e)));
  if (e.params && PARAM_ACTIONS.has(e.action)) {
    const at = firstElementPart(step);
    if (at >= 0) step.parts[at] = { ...step.parts[at], ...elementCall(el, e.params) };
  }
  return step;
}

function otherStep(e: RecordedEvent, el: string, random: RandomSource): Step | undefined {
  if (!templateOf(e.action)) return undefined;
  const step = stepOf(e.action)!;
  if (e.action === "verify_page_title") {
    step.parts[1].content = text(e.pageTitle);
    return step;
  }
  const at = firstElementPart(step);
  if (at >= 0) step.parts[at].content = el;
  if (e.action.startsWith("visual_compare")) {
    const label = step.parts.find((p) => p.placeholder === "Snapshot label");
    if (label) label.content = `snapshot_${random.int(100, 200)}`;
  }
  if (e.action === "verify_element_text" && step.parts[3]) step.parts[3].content = flat(e.innerText);
  if (e.fieldValues?.length) {
    const free = step.parts.filter((p, i) => p.type !== "action" && p.type !== "element" && i !== at);
    e.fieldValues.forEach((v, i) => {
      if (free[i]) free[i].content = v;
    });
  }
  return step;
}
