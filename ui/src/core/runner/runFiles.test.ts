import { describe, expect, test } from "vitest";
import { nodeDurationMs, stampMs } from "./panel";
import {
  baseImageTarget,
  breakpointFileAllowed,
  compilationErrorOf,
  imageSourceAllowed,
  projectFileAllowed,
  testFileOfNode,
} from "./runFiles";

const F = { appDataDir: "/home/u/.local/share/kestrion", tempDir: "/tmp" };

describe("paths from runner output stay where they belong", () => {
  test.each([
    ["/tmp/bp/1.json", true],
    ["/home/u/.local/share/kestrion/.dependencies/bp.json", true],
    ["/home/u/.local/share/kestrion/.preferences/user.json", false],
    ["/tmp/../etc/passwd.json", false],
    ["/home/u/project/test/a.json", false],
    ["/tmp/bp/1.txt", false],
    ["bp.json", false],
  ])("breakpoint file %s: %s", (path, ok) => expect(breakpointFileAllowed(path, F)).toBe(ok));

  test.each([
    ["/tmp/shots/a.png", true],
    ["/home/u/.local/share/kestrion/.dependencies/shots/b.JPG", true],
    ["/tmp/shots/a.png/../../../home/u/.ssh/id_rsa", false],
    ["/home/u/.ssh/id_rsa.png", false],
    ["/tmp/notes.txt", false],
  ])("image source %s: %s", (path, ok) => expect(imageSourceAllowed(path, F)).toBe(ok));

  test.each([
    ["/p/test/a.web.tc.vqmx", true],
    ["/p/../etc/passwd", false],
    ["/p2/a", false],
    ["/p", true],
  ])("project file %s: %s", (path, ok) => expect(projectFileAllowed(path, "/p")).toBe(ok));
});

describe("testFileOfNode", () => {
  test.each([
    ["login.web > Valid user", { path: "/p/test/login.web.tc.vqmx", type: "WEB_TEST_CASE" }],
    ["shop > cart.api > Adds", { path: "/p/test/shop/cart.api.tc.vqmx", type: "API_TEST_CASE" }],
    ["phone.mobile > Opens", { path: "/p/test/phone.mobile.tc.vqmx", type: "MOBILE_TEST_CASE" }],
    ["No file here", undefined],
    ["../x > a.web > T", undefined],
    ["shop/.. > a.web", undefined],
    ["a/b > x.web", undefined],
    ["..web > T", { path: "/p/test/..web.tc.vqmx", type: "WEB_TEST_CASE" }],
  ])("%s", (name, want) => expect(testFileOfNode(name, "/p")).toEqual(want));
});

describe("compilationErrorOf", () => {
  test.each([
    [
      "[Compilation Error] Unexpected token in /p/custom-functions/functions/a.js:3",
      { message: "Unexpected token in", file: "/p/custom-functions/functions/a.js:3" },
    ],
    ["[Compilation Error] no path given", { message: "no path given", file: undefined }],
    ["[Compilation Error] bad /p/../etc/passwd", { message: "bad", file: undefined }],
    ["plain line", undefined],
  ])("%s", (line, want) => expect(compilationErrorOf(line, "/p")).toEqual(want));
});

describe("baseImageTarget", () => {
  test.each([
    ["login.web.tc.vqmx", "home.png", "/p/test/snapshots/login.web/home.png"],
    ["shop > cart.web.tc.vqmx", "a-b.png", "/p/test/shop/snapshots/cart.web/a-b.png"],
    [".. > .. > x.web.tc.vqmx", "a.png", undefined],
    ["login.web.tc.vqmx", "../a.png", undefined],
    ["", "a.png", undefined],
  ])("%s / %s", (caller, image, want) => expect(baseImageTarget("/p", caller, image)).toBe(want));
});

describe("durations of run nodes", () => {
  test.each([
    ["10:00:01", "10:00:03", 2000],
    ["10:00:01.450", "10:00:02.700", 1250],
    ["2024-05-01T10:00:00.000000+00:00", "2024-05-01T10:00:01.250000+00:00", 1250],
    ["10:00:03", "10:00:01", undefined],
    ["", "10:00:01", undefined],
    ["soon", "later", undefined],
  ])("%s .. %s", (startTime, endTime, want) => expect(nodeDurationMs({ startTime, endTime })).toBe(want));

  test("a time of day reads as milliseconds since midnight", () => expect(stampMs("01:00:00")).toBe(3_600_000));
});
