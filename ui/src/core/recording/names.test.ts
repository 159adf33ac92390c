import { describe, expect, it } from "vitest";
import type { RandomSource } from "./model";
import { elementNameOfLabel, pageNameOfLabel } from "./names";

const fixed: RandomSource = { int: () => 42, id: (n) => "x".repeat(n) };

describe("elementNameOfLabel", () => {
  it.each([
    ["Log in!", "Log_in"],
    ["", "element_42"],
    ["!!!", "element_42"],
    ["2nd field", "_2nd_field"],
    ["class", "_class"],
    ["Über mich", "ber_mich"],
    ["a-b c", "ab_c"],
  ])("%j gives %j", (label, name) => expect(elementNameOfLabel(label, fixed)).toBe(name));
});

describe("pageNameOfLabel", () => {
  it.each([
    ["Login Page", "Login_Page"],
    ["  My -- page!! ", "My_--_page"],
    ["a___b", "a_b"],
    ["", "page_xxxxxx"],
    ["***", "page_xxxxxx"],
  ])("%j gives %j", (label, name) => expect(pageNameOfLabel(label, fixed)).toBe(name));
});
