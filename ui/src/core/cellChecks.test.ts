import { expect, test } from "vitest";
import { type CellType, checkCell, shownValueOf } from "./cellChecks";

test.each<[CellType, string, string, string | undefined]>([
  ["value", "boolean", "TRUE", undefined],
  ["value", "boolean", "False", undefined],
  ["value", "boolean", "yes", "Boolean value should be true or false!"],
  ["value", "number", "12.5", undefined],
  ["value", "number", "-3", undefined],
  ["value", "number", "12a", "Not a valid number!"],
  ["value", "number", " ", "Not a valid number!"],
  ["value", "url", "https://a.test", undefined],
  ["value", "url", "a.test", "Url should start with http:// or https://"],
  ["value", "text", "  ", "Value is empty!"],
  ["value", "text", "x", undefined],
  ["value", "file", "", "Value is empty!"],
  ["value", "number", "::constants.app.n::", undefined],
  ["key", "text", "user_1", undefined],
  ["key", "text", "1user", "Variable name should start with alphabets OR _"],
  ["key", "text", "a b", "Variable name should not contain special characters / spaces"],
  ["key", "text", "taken", "Duplicate name"],
])("%s cell of type %s: %j", (cellType, valueType, value, expected) => {
  expect(checkCell({ cellType, valueType, value, isDuplicate: (v) => v === "taken" })).toBe(expected);
});

test("the name check can be switched off; duplicates still count", () => {
  expect(checkCell({ cellType: "key", value: "a b", disableVarNameCheck: true })).toBe(undefined);
  expect(checkCell({ cellType: "key", value: "a b", disableVarNameCheck: true, isDuplicate: () => true })).toBe(
    "Duplicate name",
  );
});

test("references are shown without their delimiters", () => {
  expect(shownValueOf("::urls.SITE_URL::")).toBe("urls.SITE_URL");
  expect(shownValueOf("a::b")).toBe("a::b");
});
