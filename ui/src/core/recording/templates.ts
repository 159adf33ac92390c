// The validations and extra actions the recorder dialog offers, the defaults their parts get,
// and what choosing one does: record it at once, send it to the device, or wait for an element.
import { MobileStepTemplates, WebStepTemplates } from "../catalogue";
import type { Step, StepTemplate } from "../steps";
import { stepOf, templateOf } from "./model";

export const WEB_EXTRA_ACTIONS = [
  "scroll_element_into_view",
  "hover_on_element",
  "wait_for_element",
  "wait_for_element_visible",
  "clear_text",
  "wait_time",
] as const;
export const MOBILE_EXTRA_ACTIONS = [
  "mobile.wait_for_element",
  "mobile.wait_for_element_visible",
  "mobile.press_back_button",
  "mobile.hide_keyboard",
  "mobile.close_app",
  "mobile.open_app",
] as const;

export const validationTemplates = (testType: string): readonly StepTemplate[] =>
  (testType === "mobile" ? MobileStepTemplates : WebStepTemplates).filter((t) => t.validationStep);

export const actionTemplates = (testType: string): StepTemplate[] =>
  (testType === "mobile" ? MOBILE_EXTRA_ACTIONS : WEB_EXTRA_ACTIONS)
    .map((k) => templateOf(k))
    .filter((t): t is StepTemplate => !!t);

/** What the dialog does after the step is added. */
export type TemplateEffect =
  /** Recorded as it is; `send` is the device command, when there is one. */
  | { kind: "record"; send?: string }
  /** Waits for the user to pick the element on the device view. */
  | { kind: "pick_on_device" }
  /** Asks the recorder for the page title. */
  | { kind: "page_title" }
  /** Asks the recorder to pick an element for the template. */
  | { kind: "pick_element" };

const RECORDED_WEB = new Set(["verify_page_a11y", "visual_compare_page", "wait_time"]);

/** The template's step with its part defaults, and what choosing it does. */
export function chooseTemplate(
  key: string,
  testType: string,
  recordedSteps: number,
): { step: Step; effect: TemplateEffect } | undefined {
  const step = stepOf(key);
  if (!step) return undefined;
  for (const p of step.parts) {
    if (p.type === "number" && p.placeholder === "duration") p.content = "10000";
    if (key.startsWith("visual_compare") && p.placeholder === "Snapshot label")
      p.content = `snapshot_${recordedSteps > 0 ? recordedSteps : 0.1}`;
  }
  const hasElement = step.parts.some((p) => p.type === "element");
  if (testType === "mobile")
    return {
      step,
      effect: hasElement ? { kind: "pick_on_device" } : { kind: "record", send: key.replace(/^mobile\./, "") },
    };
  if (RECORDED_WEB.has(key)) return { step, effect: { kind: "record" } };
  if (key === "verify_page_title") return { step, effect: { kind: "page_title" } };
  return { step, effect: { kind: "pick_element" } };
}

export const CoordinateModes = [
  { key: "true", text: "Coordinates mode" },
  { key: "set_custom_canvas", text: "Coordinates mode with custom container" },
  { key: "false", text: "Element mode (default)" },
] as const;
