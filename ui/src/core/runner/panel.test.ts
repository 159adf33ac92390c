import { describe, expect, test } from "vitest";
import { newRunNode } from "./markers";
import {
  autohealLabel,
  baseImageName,
  copyLogsText,
  draggedPanelHeight,
  formatDuration,
  formatDurationShort,
  isInside,
  runLinkOf,
  runOutcomeMark,
  runPanelHeader,
  scoreColour,
  snapshotStorePath,
  toggledPanelHeight,
} from "./panel";

describe("durations", () => {
  test.each([
    [0, "0ms", "0.00s"],
    [999, "999ms", "1.00s"],
    [1000, "1.00s", "1s"],
    [119_999, "120.00s", "119s"],
    [125_000, "2.08m", "2m"],
    [3_599_999, "60.00m", "59m"],
    [5_400_000, "1.5h", "1.5h"],
  ])("%d ms", (ms, long, short) => {
    expect(formatDuration(ms)).toBe(long);
    expect(formatDurationShort(ms)).toBe(short);
  });
});

describe("run panel header", () => {
  const c = (total: number, completed: number, passed: number) => ({ total, completed, passed });
  test.each([
    [
      { isRunning: true, breakpointPending: true, counts: c(3, 1, 1), agentProject: false },
      "Execution paused at breakpoint.",
    ],
    [
      { isRunning: true, breakpointPending: false, counts: c(3, 2, 1), agentProject: false },
      "Running tests (2/3) - 1 passed, 1 failed",
    ],
    [{ isRunning: true, breakpointPending: false, counts: c(3, 2, 1), agentProject: true }, "Running tests (2/3)"],
    [
      { isRunning: false, breakpointPending: false, counts: c(0, 0, 0), agentProject: false },
      "No test execution history available.",
    ],
    [
      { isRunning: false, breakpointPending: false, counts: c(4, 4, 3), agentProject: false },
      "Total tests run: 4 (3 passed, 1 failed)",
    ],
    [{ isRunning: false, breakpointPending: false, counts: c(4, 4, 3), agentProject: true }, "Total tests run: 4"],
  ])("%j", (facts, text) => {
    expect(runPanelHeader(facts)).toBe(text);
  });
  test("marks, score colours and heights", () => {
    expect(runOutcomeMark(c(2, 2, 2))).toBe("\u2705");
    expect(runOutcomeMark(c(2, 2, 1))).toBe("\u274C");
    expect(runOutcomeMark(c(3, 1, 1))).toBeUndefined();
    expect([95, 90, 85, 80, 75, 70, 69].map(scoreColour)).toEqual([
      "green",
      "green",
      "yellow",
      "yellow",
      "orange",
      "orange",
      "red",
    ]);
    expect([toggledPanelHeight(400), toggledPanelHeight(25), toggledPanelHeight(26)]).toEqual([25, 400, 25]);
    expect([draggedPanelHeight(31), draggedPanelHeight(30), draggedPanelHeight(10)]).toEqual([31, 25, 25]);
  });
  test("copy logs walks depth first", () => {
    const a = newRunNode("A");
    const b = newRunNode("B");
    b.links.push(newRunNode("B1"));
    a.links.push(b, newRunNode("C"));
    expect(copyLogsText([a, newRunNode("D")])).toBe("A\nB\nB1\nC\nD");
  });
});

describe("link lines", () => {
  test.each([
    [
      '[visual-comparison-failure] {"expected":"/e.png","actual":"/a.png","diff":"/d.png","caller":"T > login.tc","imageName":"home.png"}',
      "visualCompare",
      "View visual compare snapshots.",
      "Visual comparison screenshots",
      "/a.png",
    ],
    [
      '[a11y-report] {"reportPath":"/r/a11y.html","index":2}',
      "html",
      "View accessibility report  - accessibility-report-2",
      "Accessibility report",
      "/r/a11y.html",
    ],
    [
      '[a11y-report] {"reportPath":"/r/a11y.html"}',
      "html",
      "View accessibility report ",
      "Accessibility report",
      "/r/a11y.html",
    ],
    ["[html-report] /r/index.html", "showInFolder", "Show HTML report.", "Test report", "/r/index.html"],
    [
      '[screenshot] {"screenshotPath":"/s.png","label":"after login"}',
      "image",
      "View Screenshot - after login",
      "Screenshot",
      "/s.png",
    ],
    ['[screenshot] {"screenshotPath":"/s.png"}', "image", "View Screenshot", "Screenshot", "/s.png"],
    ['[video] {"videoPath":"/v.webm"}', "video", "View Video Recording", "Video Recording", "/v.webm"],
    ["step 3 [locator-fix] /t/fix.json", "showInFolder", "Show locator fix file.", "Locator Fix File", "/t/fix.json"],
    ["[open-report] s-42", "agentReport", "Generate detailed analysis", "Detailed Analysis", "s-42"],
    [
      '[external-link] {"message":"Open run in cloud","url":"https://cloud.example/r/1"}',
      "openUrl",
      "Open run in cloud",
      "Open run in cloud",
      "https://cloud.example/r/1",
    ],
    ['[external-link] {"url":"http://127.0.0.1:9/x"}', "openUrl", "Open Link", "Open Link", "http://127.0.0.1:9/x"],
  ])("%s", (line, action, message, title, target) => {
    expect(runLinkOf(line)).toMatchObject({ action, message, title, target });
  });
  test.each([
    ['[external-link] {"url":"javascript:alert(1)"}'],
    ['[external-link] {"url":"file:///etc/passwd"}'],
    ["[screenshot] {broken"],
    ['[video] {"label":"x"}'],
    ["plain text"],
  ])("%s gives no link", (line) => {
    expect(runLinkOf(line)).toBeUndefined();
  });
});

describe("names and paths from output", () => {
  test.each([
    ["home-page.png", "home-page.png"],
    ["Home Page_v2.final.png", "HomePage-v2-final.png"],
    ["a/../b.png", "a--b.png"],
    ["noext", "noext"],
  ])("base image name of %j", (name, result) => {
    expect(baseImageName(name)).toBe(result);
  });
  test.each([
    ["/p/pages/a.png", "/p", true],
    ["/p", "/p", true],
    ["/p/../etc/passwd", "/p", false],
    ["/pp/x", "/p", false],
    ["relative/x", "/p", false],
  ])("%s inside %s", (path, base, inside) => {
    expect(isInside(path, base)).toBe(inside);
  });
  test.each([
    [
      "Shop > Login > user name",
      { store: "/p/pages/Shop/ke__autoheal/Login/ke__snaps.json", elementName: "user name" },
    ],
    ["Login > logo", { store: "/p/pages/ke__autoheal/Login/ke__snaps.json", elementName: "logo" }],
    [".. > .. > x", undefined],
    ["Shop > . > x", undefined],
    [" > x", undefined],
    ["a/b > x", undefined],
    ["no element", undefined],
  ])("snapshot store of %j", (element, result) => {
    expect(snapshotStorePath("/p/pages", element)).toEqual(result);
  });
  test("autoheal labels", () => {
    expect(autohealLabel("login test", "replay 1")).toBe("login test");
    expect(autohealLabel("run-test-steps-123", "replay 1")).toBe("replay 1");
    expect(autohealLabel("run-test-steps-123")).toBe("");
  });
});
