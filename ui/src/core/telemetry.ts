// Usage analytics and crash reports: which of them start, the properties every event carries, and
// the scrubbing that keeps query strings, credentials and bodies out of crash reports.
import { redactLogText } from "./redact";
import { asScalarText as idText, isRecord as isRec } from "./guards";

export interface TelemetryDecision {
  analytics: boolean;
  crashReports: boolean;
}

/** Missing or unreadable preferences enable both; only an explicit true switches one off. */
export function telemetryDecision(preferences: unknown): TelemetryDecision {
  const p = typeof preferences === "object" && preferences !== null ? (preferences as Record<string, unknown>) : {};
  return { analytics: p.disableTrackEvents !== true, crashReports: p.disableHealthCheck !== true };
}

export interface AnalyticsClient {
  track(name: string, properties: Record<string, unknown>): Promise<unknown> | unknown;
  page(name: string, properties: Record<string, unknown>): Promise<unknown> | unknown;
  identify(userId: string, traits: Record<string, unknown>): Promise<unknown> | unknown;
}

export interface AnalyticsContext {
  user?: { id?: unknown; email?: unknown; name?: unknown };
  appVersion: string;
  osType: string;
  osVersion: string;
}

/** The analytics wrapper: events leave only with a loaded client and a user with id and e-mail. */
export class Analytics {
  private client: AnalyticsClient | undefined;
  private context: AnalyticsContext | undefined;

  constructor(private readonly warn: (message: string) => void = (m) => console.warn(m)) {}

  setClient(client: AnalyticsClient, context: AnalyticsContext): void {
    this.client = client;
    this.context = context;
  }

  get loaded(): boolean {
    return this.client !== undefined;
  }

  /** The signed-in user changed (the frame identifies a new one). */
  setUser(user: AnalyticsContext["user"]): void {
    if (this.context) this.context = { ...this.context, user };
  }

  private who(): { userId: string; email: string } | undefined {
    const user = this.context?.user;
    const userId = idText(user?.id);
    const email = typeof user?.email === "string" ? user.email : "";
    return userId && email ? { userId, email } : undefined;
  }

  trackEvent(name: string, properties: Record<string, unknown> = {}): void {
    const who = this.who();
    if (!this.client || !who || !this.context) {
      this.warn(
        `Analytics event "${name}" not sent: ${this.client ? "no signed-in user" : "analytics not initialised"}`,
      );
      return;
    }
    const { appVersion, osType, osVersion } = this.context;
    this.safely(() =>
      this.client!.track(name, {
        ...properties,
        userId: who.userId,
        email: who.email,
        source: "ide",
        ide_version: appVersion,
        os: osType,
        os_version: osVersion,
      }),
    );
  }

  trackPage(name: string, properties: Record<string, unknown> = {}): void {
    const who = this.who();
    if (!this.client || !who) {
      this.warn(
        `Analytics page "${name}" not sent: ${this.client ? "no signed-in user" : "analytics not initialised"}`,
      );
      return;
    }
    this.safely(() => this.client!.page(name, { ...properties, userId: who.userId, email: who.email }));
  }

  identifyUser(userId: string, traits: Record<string, unknown> = {}): void {
    if (!this.client) return;
    this.safely(() => this.client!.identify(userId, traits));
  }

  private safely(send: () => unknown): void {
    try {
      const r = send();
      if (r instanceof Promise) r.catch((e) => this.warn(`Analytics send failed: ${String(e)}`));
    } catch (e) {
      this.warn(`Analytics send failed: ${String(e)}`);
    }
  }
}

/** Where the analytics client sends: protocol and "host[:port]/path" of the setting (Segment's form). */
export function analyticsHostOf(url: string): { protocol: "http" | "https"; apiHost: string } | undefined {
  try {
    const u = new URL(url);
    if (u.protocol !== "http:" && u.protocol !== "https:") return undefined;
    const path = u.pathname.replace(/\/+$/, "");
    return { protocol: u.protocol === "http:" ? "http" : "https", apiHost: u.host + (path === "" ? "/v1" : path) };
  } catch {
    return undefined;
  }
}

// ---------------------------------------------------------------- crash-report scrubbing

/** The address without query string and fragment. */
export function stripQuery(url: string): string {
  const cut = url.search(/[?#]/);
  return cut < 0 ? url : url.slice(0, cut);
}

const SECRET_HEADER = /^(authorization|proxy-authorization|cookie|set-cookie|x-api-key|x-atlassian-token)$/i;

type Rec = Record<string, unknown>;

function scrubUrlsIn(data: Rec): Rec {
  const out: Rec = {};
  for (const [k, v] of Object.entries(data)) {
    if (/body|request_body|response_body|data|payload/i.test(k) && k !== "url") continue;
    if (/^(headers|request_headers|response_headers)$/i.test(k) && isRec(v)) {
      out[k] = Object.fromEntries(Object.entries(v).filter(([h]) => !SECRET_HEADER.test(h)));
      continue;
    }
    if (/^(http\.query|query|query_string|url\.query)$/i.test(k)) continue;
    if (typeof v === "string")
      out[k] = /url|from|to|href|http\.|description/i.test(k) ? redactLogText(stripQuery(v)) : redactLogText(v);
    else out[k] = v;
  }
  return out;
}

/** A breadcrumb as it may leave: addresses without queries, no bodies or secret headers, tokens redacted. */
export function scrubBreadcrumb<T extends Rec>(crumb: T): T {
  const out: Rec = { ...crumb };
  if (typeof out.message === "string") out.message = redactLogText(out.message);
  if (isRec(out.data)) out.data = scrubUrlsIn(out.data);
  return out as T;
}

/** Spans' descriptions ("GET http://…?q") and data lose their query strings. */
function scrubSpan(span: Rec): Rec {
  const out: Rec = { ...span };
  if (typeof out.description === "string")
    out.description = redactLogText(out.description.replace(/(https?:\/\/[^\s?#]*)[?#]\S*/g, "$1"));
  if (isRec(out.data)) out.data = scrubUrlsIn(out.data);
  return out;
}

/** An error or transaction event as it may leave. */
export function scrubEvent<T extends Rec>(event: T): T {
  const out: Rec = { ...event };
  if (isRec(out.request)) {
    const req: Rec = { ...out.request };
    delete req.query_string;
    delete req.data;
    delete req.cookies;
    if (typeof req.url === "string") req.url = stripQuery(req.url);
    if (isRec(req.headers))
      req.headers = Object.fromEntries(Object.entries(req.headers).filter(([h]) => !SECRET_HEADER.test(h)));
    out.request = req;
  }
  if (Array.isArray(out.breadcrumbs)) out.breadcrumbs = out.breadcrumbs.map((b) => (isRec(b) ? scrubBreadcrumb(b) : b));
  if (Array.isArray(out.spans)) out.spans = out.spans.map((s) => (isRec(s) ? scrubSpan(s) : s));
  if (typeof out.transaction === "string") out.transaction = stripQuery(out.transaction);
  if (isRec(out.contexts) && isRec(out.contexts.trace) && isRec(out.contexts.trace.data)) {
    out.contexts = { ...out.contexts, trace: { ...out.contexts.trace, data: scrubUrlsIn(out.contexts.trace.data) } };
  }
  if (typeof out.message === "string") out.message = redactLogText(out.message);
  return out as T;
}

export const crashReleaseOf = (appVersion: string) => `Kestrion-@${appVersion}`;
