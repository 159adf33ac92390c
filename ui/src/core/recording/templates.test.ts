import { describe, expect, it } from "vitest";
import { serializeStep } from "../testCase";
import { actionTemplates, chooseTemplate, validationTemplates } from "./templates";

describe("recorder templates", () => {
  it.each([
    ["wait_time", "web", 2, "--Wait for-- [[10000]] --milliseconds--", { kind: "record" }],
    [
      "visual_compare_page",
      "web",
      0,
      "--Visually compare page to snapshot with label-- [[snapshot_0.1]]",
      { kind: "record" },
    ],
    [
      "visual_compare_page",
      "web",
      4,
      "--Visually compare page to snapshot with label-- [[snapshot_4]]",
      { kind: "record" },
    ],
    ["verify_page_title", "web", 1, "--Verify if title of page is equal to-- [[]]", { kind: "page_title" }],
    ["is_element_visible", "web", 1, undefined, { kind: "pick_element" }],
    ["mobile.press_back_button", "mobile", 1, "--Press back button--", { kind: "record", send: "press_back_button" }],
    ["mobile.wait_for_element", "mobile", 1, undefined, { kind: "pick_on_device" }],
  ])("%s (%s, %i steps)", (key, type, n, line, effect) => {
    const chosen = chooseTemplate(key, type, n)!;
    if (line) expect(serializeStep(chosen.step).trim()).toBe(line);
    expect(chosen.effect).toEqual(effect);
  });

  it("offers the validations and extra actions of the test type", () => {
    expect(validationTemplates("mobile").every((t) => t.key.startsWith("mobile."))).toBe(true);
    expect(actionTemplates("web").map((t) => t.key)).toEqual([
      "scroll_element_into_view",
      "hover_on_element",
      "wait_for_element",
      "wait_for_element_visible",
      "clear_text",
      "wait_time",
    ]);
    expect(actionTemplates("mobile")).toHaveLength(6);
  });
});
