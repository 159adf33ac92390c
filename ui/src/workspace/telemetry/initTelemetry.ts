// Starts usage analytics and crash reports once at start-up, each unless switched off in the user
// preferences (read once). Both clients are bundled and loaded after the first paint; the analytics
// client gets its source settings inline, so it fetches nothing from a CDN.
import { joinPath } from "../../core/fileSystem";
import {
  Analytics,
  type AnalyticsClient,
  analyticsHostOf,
  crashReleaseOf,
  scrubBreadcrumb,
  scrubEvent,
  telemetryDecision,
} from "../../core/telemetry";
import { serviceConfig } from "../../core/web/serviceConfig";
import { readTextFile } from "../../platform/fs";
import { getAppVersion, type as osType, version as osVersion } from "../../platform/os";
import { appDataDir } from "../../platform/path";
import { webClient } from "../services";
import { setAnalytics } from "../slots";

export const analytics = new Analytics();

async function readPreferences(): Promise<unknown> {
  try {
    return JSON.parse(await readTextFile(joinPath(await appDataDir(), ".preferences", "user.preference")));
  } catch {
    return undefined;
  }
}

async function signedInUser() {
  const check = await webClient.fetchSessionUser();
  return check.status === "success" ? check.user : undefined;
}

export async function initAnalytics(writeKey: string): Promise<void> {
  try {
    const host = analyticsHostOf(serviceConfig().analyticsUrl);
    if (!writeKey || !host) return;
    const [user, appVersion, type, version] = await Promise.all([
      signedInUser(),
      getAppVersion(),
      osType(),
      osVersion(),
    ]);
    const { AnalyticsBrowser } = await import("@segment/analytics-next");
    const segmentIo = { apiKey: writeKey, apiHost: host.apiHost, protocol: host.protocol };
    const [client] = await AnalyticsBrowser.load(
      {
        writeKey,
        cdnSettings: { integrations: { "Segment.io": segmentIo } },
        cdnURL: `${host.protocol}://${host.apiHost.split("/")[0]}`,
      },
      {
        integrations: { "Segment.io": { apiHost: host.apiHost, protocol: host.protocol } },
        disableClientPersistence: true,
        retryQueue: false,
      },
    );
    const wrapped: AnalyticsClient = {
      track: (name, properties) => client.track(name, properties),
      page: (name, properties) => client.page(name, properties),
      identify: (id, traits) => client.identify(id, traits),
    };
    analytics.setClient(wrapped, { user, appVersion, osType: type, osVersion: version });
  } catch (e) {
    // Analytics never surfaces to the user.
    console.warn("Analytics not initialised:", e);
  }
}

async function initCrashReports(dsn: string, appVersion: string): Promise<void> {
  if (!dsn) return;
  const user = await signedInUser().catch(() => undefined);
  const Sentry = await import("@sentry/react");
  Sentry.init({
    dsn,
    release: crashReleaseOf(appVersion),
    integrations: [
      Sentry.browserTracingIntegration(),
      Sentry.replayIntegration({
        maskAllText: true,
        maskAllInputs: true,
        blockAllMedia: true,
        networkDetailAllowUrls: [],
      }),
    ],
    tracesSampleRate: 1,
    // Trace headers would make every outside service's CORS check fail.
    tracePropagationTargets: [],
    replaysSessionSampleRate: 0.1,
    replaysOnErrorSampleRate: 1,
    maxBreadcrumbs: 100,
    beforeBreadcrumb: (crumb) =>
      scrubBreadcrumb(crumb as unknown as Record<string, unknown>) as unknown as typeof crumb,
    beforeSend: (event) => scrubEvent(event as unknown as Record<string, unknown>) as unknown as typeof event,
    beforeSendTransaction: (event) =>
      scrubEvent(event as unknown as Record<string, unknown>) as unknown as typeof event,
  });
  if (
    user &&
    (typeof user.id === "string" || typeof user.id === "number") &&
    typeof user.email === "string" &&
    user.email
  ) {
    Sentry.setUser({
      id: String(user.id),
      email: user.email,
      username: typeof user.name === "string" ? user.name : undefined,
    });
  }
}

let started = false;

export async function initTelemetry(): Promise<void> {
  if (started) return;
  started = true;
  const [preferences, appVersion] = await Promise.all([readPreferences(), getAppVersion().catch(() => "")]);
  const decision = telemetryDecision(preferences);
  const config = serviceConfig();
  await Promise.all([
    decision.analytics
      ? initAnalytics(config.analyticsWriteKey).catch((e) => console.warn("Analytics failed to start:", e))
      : undefined,
    decision.crashReports
      ? initCrashReports(config.crashReportDsn, appVersion).catch((e) =>
          console.warn("Crash reports failed to start:", e),
        )
      : undefined,
  ]);
}

setAnalytics({
  trackEvent: (name, properties) => analytics.trackEvent(name, properties),
  trackPage: (name) => analytics.trackPage(name),
  identifyUser: (id) => {
    void signedInUser()
      .then((user) => analytics.setUser(user))
      .catch(() => undefined)
      .finally(() => analytics.identifyUser(id));
  },
});
