// The frame's pure rules: session state from the session check and from `login_complete`,
// the choice of screen, and the zoom steps.
import type { SessionCheck, SessionUser } from "./web/client";
import { isRecord } from "./guards";

export type SessionState = "loading" | "logged_in" | "logged_out" | "connect_error" | "forbidden";

export interface Session {
  state: SessionState;
  message: string;
  user: SessionUser | undefined;
}

export const initialSession = (): Session => ({ state: "loading", message: "", user: undefined });

export interface SessionStep {
  session: Session;
  /** The analytics user to identify (the new user's id as text). */
  identify?: string;
  /** An empty `login_complete` payload asks for a fresh session check. */
  recheck?: boolean;
}

function withUser(session: Session, user: SessionUser | undefined): SessionStep {
  const next: Session = { ...session, state: "logged_in" };
  if (user && user.id !== undefined && user.id !== null && (!session.user || session.user.id !== user.id)) {
    return { session: { ...next, user }, identify: String(user.id) };
  }
  return { session: next };
}

export function applySessionCheck(session: Session, check: SessionCheck): SessionStep {
  switch (check.status) {
    case "forbidden":
      return { session: { ...session, state: "forbidden", message: check.message ?? "" } };
    case "connection_error":
      return { session: { ...session, state: "connect_error", message: "" } };
    case "unauthorized":
      return { session: { ...session, state: "logged_out", message: check.message ?? "" } };
    case "success":
      if (!check.user) return { session: { ...session, state: "logged_out", message: "" } };
      return withUser(session, check.user);
  }
}

export function applyLoginComplete(session: Session, payload: unknown): SessionStep {
  const text =
    typeof payload === "string" ? payload : payload === null || payload === undefined ? "" : JSON.stringify(payload);
  switch (text) {
    case "skip":
      return { session };
    case "qzp_unauthorized":
      return { session: { ...session, state: "logged_out" } };
    case "qzp_connect_error":
      return { session: { ...session, state: "connect_error" } };
    case "qzp_forbidden":
      return { session: { ...session, state: "forbidden" } };
  }
  if (text.trim() === "") return { session: { ...session, state: "logged_in" }, recheck: true };
  let user: unknown;
  try {
    user = JSON.parse(text);
  } catch {
    user = undefined;
  }
  const parsed = isRecord(user) ? (user as SessionUser) : undefined;
  return withUser(session, parsed);
}

export type Screen =
  | { kind: "architecture" }
  | { kind: "spinner" }
  | { kind: "loading"; error?: string }
  | { kind: "dependencies" }
  | { kind: "signIn" }
  | { kind: "project" }
  | { kind: "welcome" };

export const CONNECT_ERROR_TEXT = "Connection to server failed. Please try again! (Restart app if it continues.)";
export const NO_INTERNET_TEXT = "No internet!";

export interface ScreenFacts {
  architectureMismatch: boolean;
  hasPreferences: boolean;
  preferencesLoading: boolean;
  offline: boolean;
  sessionState: SessionState;
  dependenciesComplete: boolean;
  lastOpenProject: string;
}

export function chooseScreen(f: ScreenFacts): Screen {
  if (f.architectureMismatch) return { kind: "architecture" };
  if (!f.hasPreferences) return { kind: "spinner" };
  if (f.offline || f.preferencesLoading || f.sessionState === "loading" || f.sessionState === "connect_error") {
    if (f.sessionState === "connect_error") return { kind: "loading", error: CONNECT_ERROR_TEXT };
    if (f.offline) return { kind: "loading", error: NO_INTERNET_TEXT };
    return { kind: "loading" };
  }
  if (!f.dependenciesComplete) return { kind: "dependencies" };
  if (f.sessionState === "logged_out" || f.sessionState === "forbidden") return { kind: "signIn" };
  if (f.lastOpenProject) return { kind: "project" };
  return { kind: "welcome" };
}

export const ZOOM_STEP = 5;
export const ZOOM_MAX = 400;
export const ZOOM_MIN = 25;

export interface ZoomKey {
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
}

/** The zoom after a key press, or undefined when the key does not change it. */
export function zoomAfterKey(key: ZoomKey, zoomLevel: number | undefined): number | undefined {
  if (!key.ctrlKey && !key.metaKey) return undefined;
  const current = zoomLevel ?? 100;
  let next: number;
  if (key.code === "Equal" || key.code === "NumpadAdd") next = Math.min(current + ZOOM_STEP, ZOOM_MAX);
  else if (key.code === "Minus" || key.code === "NumpadSubtract") next = Math.max(current - ZOOM_STEP, ZOOM_MIN);
  else return undefined;
  return next === current ? undefined : next;
}

/** "Build Architecture: <a>, Runtime Architecture: <b>" as the architecture check. */
export function parseArchitecture(reply: string): { appArch: string; systemArch: string; mismatch: boolean } {
  const [build = "", runtime = ""] = reply.split(", ");
  const appArch = build.split(": ")[1] ?? "";
  const systemArch = runtime.split(": ")[1] ?? "";
  return { appArch, systemArch, mismatch: appArch !== systemArch };
}
