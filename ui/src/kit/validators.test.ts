import { describe, expect, test } from "vitest";
import {
  commonColumns,
  countOccurrences,
  identifierOf,
  isUrlReachable,
  stripBlankLines,
  validateName,
  validateUrl,
  validateValue,
} from "./validators";

describe("validateUrl", () => {
  test.each<[string, string | undefined]>([
    ["", "Url is empty"],
    ["   ", "Url is empty"],
    ["https://example.com/a?b=1", undefined],
    ["http://127.0.0.1:8080", undefined],
    ["ftp://example.com", "Only htpp, https protocols supported"],
    ["https://", "Invalid Url entered!"],
    ["example.com", "Url should start with http:// or https://"],
  ])("%j", (text, error) => {
    expect(validateUrl(text)).toBe(error);
  });
});

describe("validateValue", () => {
  test.each<[string, boolean, string, string | undefined]>([
    ["TRUE", false, "boolean", undefined],
    ["yes", false, "boolean", "Boolean value should be true or false!"],
    ["-1.5", false, "number", undefined],
    ["1x", false, "number", "Not a valid number!"],
    ["", false, "number", "Not a valid number!"],
    ["ftp://x", false, "url", "Only htpp, https protocols supported"],
    [" ", false, "text", "Value is empty!"],
    ["userName", true, "text", undefined],
    ["1st", true, "text", "Variable name should start with alphabets OR _"],
    ["a b", true, "text", "Variable name should not contain special characters / spaces"],
    ["__x", true, "text", "__ denotes system generated name. Assign a Variable name"],
    ["class", true, "text", "class is a reserved keyword"],
  ])("%j as variable %s of type %s", (text, isVariable, type, reason) => {
    const r = validateValue(text, isVariable, type);
    expect(r.error).toBe(reason !== undefined);
    expect(r.reason).toBe(reason);
  });
  test("names without a label", () => {
    expect(validateName("")).toEqual({ error: true, reason: "Name should not be empty" });
  });
});

describe("isUrlReachable", () => {
  test("an invalid address is not tried", async () => {
    let called = false;
    expect(
      await isUrlReachable(
        "nope",
        async () => (called = true),
        async () => true,
      ),
    ).toBe(false);
    expect(called).toBe(false);
  });
  test("the proxy's answer decides; when the call fails the favicon of the origin does", async () => {
    const probes: string[] = [];
    const probe = async (src: string) => (probes.push(src), true);
    expect(await isUrlReachable("https://a.test/x", async () => true, probe)).toBe(true);
    // The command answers false for a site that does not respond: that is down, not a reason to probe.
    expect(await isUrlReachable("https://a.test/x", async () => false, probe)).toBe(false);
    expect(await isUrlReachable("https://a.test/x", async () => null, probe)).toBe(false);
    expect(probes).toEqual([]);
    const probed: string[] = [];
    const result = await isUrlReachable(
      "http://a.test:81/deep/path?q=1",
      async () => {
        throw "unreachable";
      },
      async (src) => (probed.push(src), false),
    );
    expect(result).toBe(false);
    expect(probed[0]).toMatch(/^http:\/\/a\.test:81\/favicon\.ico\?\d+$/);
  });
});

test("text and table helpers", () => {
  expect(
    commonColumns([
      [
        { name: "a", type: "text" },
        { name: "b", type: "number" },
        { name: "c", type: "text" },
      ],
      [
        { name: "c", type: "text" },
        { name: "b", type: "text" },
        { name: "a", type: "text" },
      ],
    ]),
  ).toEqual([
    { name: "a", type: "text" },
    { name: "c", type: "text" },
  ]);
  expect(countOccurrences("a-b-c", "-")).toBe(2);
  expect(stripBlankLines("\n  \nx\n   \ny\n\n")).toBe("x\n\ny");
  expect(identifierOf("my var-1!")).toBe("myvar1");
});
