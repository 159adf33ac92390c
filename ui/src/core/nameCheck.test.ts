import { describe, expect, it } from "vitest";
import { RESERVED_WORD_COUNT, validateName } from "./nameCheck";

describe("validateName", () => {
  it("knows the 64 reserved words", () => expect(RESERVED_WORD_COUNT).toBe(64));
  it.each([
    ["", undefined, "Name should not be empty"],
    [undefined, "Element", "Element name should not be empty"],
    ["__x", undefined, "__ denotes system generated name. Assign a Name"],
    ["__class", "Function", "__ denotes system generated name. Assign a Function name"],
    ["class", undefined, "class is a reserved keyword"],
    ["Class", undefined, undefined],
    ["1abc", "Variable", "Variable name should start with alphabets OR _"],
    ["a-b", "Function", "Function name should not contain special characters / spaces"],
    ["a b", undefined, "Name should not contain special characters / spaces"],
    ["_a1", undefined, undefined],
    ["$x", undefined, undefined],
  ])("%j with label %j", (name, label, reason) => {
    const v = validateName(name, label);
    expect(v.error).toBe(reason !== undefined);
    expect(v.reason).toBe(reason);
  });
});
