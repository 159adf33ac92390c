import { describe, expect, test } from "vitest";
import {
  CONNECT_ERROR_TEXT,
  NO_INTERNET_TEXT,
  applyLoginComplete,
  applySessionCheck,
  chooseScreen,
  initialSession,
  parseArchitecture,
  zoomAfterKey,
  type ScreenFacts,
  type Session,
} from "./session";

const held: Session = { state: "logged_in", message: "", user: { id: 7, email: "a@b.c" } };

describe("login_complete", () => {
  test.each([
    ["qzp_unauthorized", "logged_out"],
    ["qzp_connect_error", "connect_error"],
    ["qzp_forbidden", "forbidden"],
  ])("%s gives %s", (payload, state) => {
    expect(applyLoginComplete(held, payload).session.state).toBe(state);
  });

  test("skip changes nothing, not even the user", () => {
    const step = applyLoginComplete(held, "skip");
    expect(step.session).toBe(held);
    expect(step.identify).toBeUndefined();
  });

  test("a new user is stored and identified once", () => {
    const first = applyLoginComplete(initialSession(), JSON.stringify({ id: 3, name: "N" }, null, 2));
    expect(first.session).toMatchObject({ state: "logged_in", user: { id: 3, name: "N" } });
    expect(first.identify).toBe("3");
    const again = applyLoginComplete(first.session, '{"id": 3, "name": "Other"}');
    expect(again.identify).toBeUndefined();
    expect(again.session.user).toEqual({ id: 3, name: "N" });
  });

  test("an empty payload signs in and asks for a session check", () => {
    expect(applyLoginComplete(initialSession(), "")).toMatchObject({ session: { state: "logged_in" }, recheck: true });
  });
});

describe("session check", () => {
  test.each([
    [{ status: "forbidden", message: "Blocked" } as const, "forbidden", "Blocked"],
    [{ status: "connection_error" } as const, "connect_error", ""],
    [{ status: "unauthorized", message: "Expired" } as const, "logged_out", "Expired"],
    [{ status: "success", user: undefined } as const, "logged_out", ""],
  ])("%o", (check, state, message) => {
    expect(applySessionCheck(initialSession(), check).session).toMatchObject({ state, message });
  });

  test("the same user is not identified again", () => {
    expect(applySessionCheck(held, { status: "success", user: { id: 7 } }).identify).toBeUndefined();
    expect(applySessionCheck(held, { status: "success", user: { id: 8 } })).toMatchObject({
      identify: "8",
      session: { user: { id: 8 } },
    });
  });
});

describe("screen choice", () => {
  const base: ScreenFacts = {
    architectureMismatch: false,
    hasPreferences: true,
    preferencesLoading: false,
    offline: false,
    sessionState: "logged_in",
    dependenciesComplete: true,
    lastOpenProject: "",
  };
  test.each<[Partial<ScreenFacts>, ReturnType<typeof chooseScreen>]>([
    [{ architectureMismatch: true, hasPreferences: false }, { kind: "architecture" }],
    [{ hasPreferences: false }, { kind: "spinner" }],
    [
      { sessionState: "connect_error", offline: true },
      { kind: "loading", error: CONNECT_ERROR_TEXT },
    ],
    [{ offline: true }, { kind: "loading", error: NO_INTERNET_TEXT }],
    [{ sessionState: "loading" }, { kind: "loading" }],
    [{ preferencesLoading: true }, { kind: "loading" }],
    [{ dependenciesComplete: false, sessionState: "logged_out" }, { kind: "dependencies" }],
    [{ sessionState: "forbidden", lastOpenProject: "/p" }, { kind: "signIn" }],
    [{ lastOpenProject: "/p" }, { kind: "project" }],
    [{}, { kind: "welcome" }],
  ])("%o", (facts, screen) => {
    expect(chooseScreen({ ...base, ...facts })).toEqual(screen);
  });
});

describe("zoom", () => {
  const key = (code: string, ctrlKey = true, metaKey = false) => ({ code, ctrlKey, metaKey });
  test.each<[ReturnType<typeof key>, number | undefined, number | undefined]>([
    [key("Equal"), undefined, 105],
    [key("NumpadAdd"), 120, 125],
    [key("Minus"), undefined, 95],
    [key("NumpadSubtract", false, true), 50, 45],
    [key("Equal"), 398, 400],
    [key("Equal"), 400, undefined],
    [key("Minus"), 27, 25],
    [key("Minus"), 25, undefined],
    [key("Equal", false), 100, undefined],
    [key("KeyA"), 100, undefined],
  ])("%o from %s", (k, from, to) => {
    expect(zoomAfterKey(k, from)).toBe(to);
  });
});

test("architecture reply", () => {
  expect(parseArchitecture("Build Architecture: x86_64, Runtime Architecture: arm64")).toEqual({
    appArch: "x86_64",
    systemArch: "arm64",
    mismatch: true,
  });
  expect(parseArchitecture("Build Architecture: arm64, Runtime Architecture: arm64").mismatch).toBe(false);
});
