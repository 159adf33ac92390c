import { expect, test } from "vitest";
import { openVariable, pickVariable, splitVariables } from "./formatted";

test("variable parts", () => {
  expect(splitVariables("Hi ${user}, code ${otp}!")).toEqual([
    { text: "Hi ", variable: false },
    { text: "${user}", variable: true },
    { text: ", code ", variable: false },
    { text: "${otp}", variable: true },
    { text: "!", variable: false },
  ]);
  expect(splitVariables("open ${not closed")).toEqual([{ text: "open ${not closed", variable: false }]);
  expect(splitVariables("{{a}} b", "{{", "}}")).toEqual([
    { text: "{{a}}", variable: true },
    { text: " b", variable: false },
  ]);
});

test("typing and picking a variable", () => {
  expect(openVariable("Hi ${us")).toBe("us");
  expect(openVariable("Hi ${user} x")).toBeUndefined();
  expect(openVariable("plain")).toBeUndefined();
  expect(pickVariable("Hi ${us", "user")).toBe("Hi ${user}");
  expect(pickVariable("${a} and ${", "b")).toBe("${a} and ${b}");
});
