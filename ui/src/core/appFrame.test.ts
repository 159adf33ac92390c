import { describe, expect, test } from "vitest";
import {
  type AppEvent,
  type AppState,
  FRAME_MENU_EVENTS,
  appStep,
  initialAppState,
  menuEvent,
  screenOf,
} from "./appFrame";
import { defaultUserPreferences } from "./preferences";
import { CONNECT_ERROR_TEXT, NO_INTERNET_TEXT } from "./session";

const prefs = (patch: Partial<ReturnType<typeof defaultUserPreferences>> = {}) => ({
  ...defaultUserPreferences(),
  ...patch,
});
const run = (events: AppEvent[], from: AppState = initialAppState()) => {
  let state = from;
  const effects = [];
  for (const e of events) {
    const step = appStep(state, e);
    state = step.state;
    effects.push(...step.effects);
  }
  return { state, effects };
};
const ready: AppEvent[] = [
  { type: "preferencesRead", record: prefs() },
  { type: "dependencyCheckDone" },
  { type: "sessionCheckStarted" },
  { type: "sessionChecked", check: { status: "success", user: { id: 7, email: "a@b" } } },
];

describe("screen choice over event sequences", () => {
  test.each<[string, AppEvent[], ReturnType<typeof screenOf>]>([
    ["nothing read yet", [], { kind: "spinner" }],
    ["preferences read, session still loading", [{ type: "preferencesRead", record: prefs() }], { kind: "loading" }],
    ["preferences unreadable fall back to defaults", [{ type: "preferencesUnreadable" }], { kind: "loading" }],
    ["signed in, no project", ready, { kind: "welcome" }],
    [
      "signed in with a last project",
      [...ready, { type: "preferencesWritten", record: prefs({ lastOpenProject: "/p" }) }],
      { kind: "project" },
    ],
    ["unauthorized", [...ready, { type: "sessionChecked", check: { status: "unauthorized" } }], { kind: "signIn" }],
    [
      "connection error",
      [...ready, { type: "sessionChecked", check: { status: "connection_error" } }],
      { kind: "loading", error: CONNECT_ERROR_TEXT },
    ],
    [
      "offline after the check started",
      [...ready, { type: "online", online: false }],
      { kind: "loading", error: NO_INTERNET_TEXT },
    ],
    [
      "offline before any check is not shown",
      [
        { type: "preferencesRead", record: prefs() },
        { type: "dependencyCheckDone" },
        { type: "online", online: false },
      ],
      { kind: "loading" },
    ],
    [
      "a companion program missing",
      [
        ...ready,
        { type: "dependencies", dependencies: [{ dependency: "cli", completed: false, status: "Downloading" }] },
      ],
      { kind: "dependencies" },
    ],
    [
      "architecture mismatch wins",
      [...ready, { type: "architecture", architecture: { appArch: "x86_64", systemArch: "arm64", mismatch: true } }],
      { kind: "architecture" },
    ],
    [
      "login_complete qzp_unauthorized",
      [...ready, { type: "loginComplete", payload: "qzp_unauthorized" }],
      { kind: "signIn" },
    ],
  ])("%s", (_name, events, screen) => {
    expect(screenOf(run(events).state)).toEqual(screen);
  });
});

describe("effects", () => {
  test.each<[string, AppEvent[], AppState | undefined, unknown[]]>([
    [
      "a new user is identified once",
      [...ready, { type: "sessionChecked", check: { status: "success", user: { id: 7 } } }],
      undefined,
      [{ type: "identifyUser", id: "7" }],
    ],
    [
      "an empty login_complete asks for a new check",
      [{ type: "loginComplete", payload: "" }],
      undefined,
      [{ type: "sessionCheck" }],
    ],
    [
      "preferences with a zoom apply it",
      [{ type: "preferencesRead", record: prefs({ zoomLevel: 120 }) }],
      undefined,
      [{ type: "applyZoom", factor: 1.2 }],
    ],
    [
      "a written zoom is applied and announced",
      [
        { type: "preferencesRead", record: prefs({ zoomLevel: 100 }) },
        { type: "preferencesWritten", record: prefs({ zoomLevel: 110 }) },
      ],
      undefined,
      [
        { type: "applyZoom", factor: 1 },
        { type: "applyZoom", factor: 1.1 },
        { type: "showGlobalMessage", text: "110%" },
      ],
    ],
    [
      "an unchanged zoom says nothing",
      [
        { type: "preferencesRead", record: prefs({ zoomLevel: 100 }) },
        { type: "preferencesWritten", record: prefs({ zoomLevel: 100, theme: "light" }) },
      ],
      undefined,
      [{ type: "applyZoom", factor: 1 }],
    ],
    [
      "a recording holds 100 % and gives the zoom back after",
      [
        { type: "preferencesRead", record: prefs({ zoomLevel: 150 }) },
        { type: "zoomOverride", on: true },
        { type: "preferencesWritten", record: prefs({ zoomLevel: 155 }) },
        { type: "zoomOverride", on: false },
      ],
      undefined,
      [
        { type: "applyZoom", factor: 1.5 },
        { type: "applyZoom", factor: 1 },
        { type: "showGlobalMessage", text: "155%" },
        { type: "applyZoom", factor: 1.55 },
      ],
    ],
    [
      "closing a project clears the last project and reloads",
      [
        { type: "preferencesRead", record: prefs({ lastOpenProject: "/p", projects: ["/p"] }) },
        { type: "closeProject" },
      ],
      undefined,
      [{ type: "writePreferences", record: prefs({ lastOpenProject: "", projects: ["/p"] }), reload: true }],
    ],
    ["debug mode clears the old log first", [{ type: "debugRequested" }], undefined, [{ type: "clearDebugLog" }]],
    [
      "debug mode already on only opens the dialog",
      [{ type: "debugRequested" }],
      { ...initialAppState(), debugMode: true },
      [],
    ],
  ])("%s", (_name, events, from, effects) => {
    expect(run(events, from).effects).toEqual(effects);
  });
});

describe("state", () => {
  test("debug mode: requested, started, shared, closed", () => {
    let { state } = run([{ type: "debugRequested" }]);
    expect(state.debugMode).toBe(false);
    state = run([{ type: "debugStarted" }], state).state;
    expect([state.debugMode, state.debugDialog]).toEqual([true, { mode: "start", payload: "" }]);
    state = run([{ type: "debugShared", payload: "{}" }], state).state;
    expect([state.debugMode, state.debugDialog]).toEqual([false, { mode: "share", payload: "{}" }]);
    state = run([{ type: "debugDialogClosed" }], state).state;
    expect(state.debugDialog).toEqual({ mode: undefined, payload: "" });
  });

  test("versions take a value or an update", () => {
    const { state } = run([
      { type: "reloadVersion", update: (v) => v + 1 },
      { type: "reloadVersion", update: (v) => v + 1 },
      { type: "fileTreeVersion", update: 5 },
    ]);
    expect([state.reloadVersion, state.fileTreeVersion]).toEqual([3, 5]);
  });

  test("a notice stays until another one comes", () => {
    const { state } = run([
      { type: "dependencies", dependencies: [], notice: { message: "Downloading cli" } },
      { type: "dependencies", dependencies: [{ dependency: "cli", completed: true, status: "Installed" }] },
    ]);
    expect(state.setupNotice).toEqual({ message: "Downloading cli" });
    expect(state.dependencies).toHaveLength(1);
  });
});

describe("menu events", () => {
  test.each<[string, unknown, AppEvent | undefined]>([
    ["close_project", null, { type: "closeProject" }],
    ["open_project", null, { type: "closeProject" }],
    [
      "report_issue",
      '{"System name":"Debian"}',
      { type: "issueDialog", open: true, payload: '{"System name":"Debian"}' },
    ],
    ["report_issue", null, { type: "issueDialog", open: true, payload: "" }],
    ["share_debug_logs", "{}", { type: "debugShared", payload: "{}" }],
    ["enable_debug_mode", null, { type: "debugRequested" }],
    ["reset_dependency", null, { type: "resetDialog", open: true }],
    ["about", null, { type: "aboutDialog", open: true }],
    ["login_complete", "skip", { type: "loginComplete", payload: "skip" }],
    ["documentation", null, undefined],
    ["new_file", null, undefined],
  ])("%s", (name, payload, event) => {
    expect(menuEvent(name, payload)).toEqual(event);
  });

  test("every listed event maps to a frame event", () => {
    for (const name of FRAME_MENU_EVENTS) expect(menuEvent(name, null)).toBeDefined();
  });
});
