import { describe, expect, test } from "vitest";
import {
  Analytics,
  type AnalyticsClient,
  analyticsHostOf,
  crashReleaseOf,
  scrubBreadcrumb,
  scrubEvent,
  stripQuery,
  telemetryDecision,
} from "./telemetry";

test.each([
  [undefined, { analytics: true, crashReports: true }],
  ["not a record", { analytics: true, crashReports: true }],
  [{}, { analytics: true, crashReports: true }],
  [{ disableTrackEvents: true }, { analytics: false, crashReports: true }],
  [{ disableHealthCheck: true }, { analytics: true, crashReports: false }],
  [
    { disableTrackEvents: true, disableHealthCheck: true },
    { analytics: false, crashReports: false },
  ],
  [
    { disableTrackEvents: "true", disableHealthCheck: 1 },
    { analytics: true, crashReports: true },
  ],
])("initTelemetry decision for %j", (prefs, expected) => {
  expect(telemetryDecision(prefs)).toEqual(expected);
});

describe("Analytics", () => {
  const recorder = () => {
    const sent: [string, string, Record<string, unknown>][] = [];
    const client: AnalyticsClient = {
      track: (n, p) => void sent.push(["track", n, p]),
      page: (n, p) => void sent.push(["page", n, p]),
      identify: (n, p) => void sent.push(["identify", n, p]),
    };
    const warnings: string[] = [];
    return { sent, client, warnings, analytics: new Analytics((w) => warnings.push(w)) };
  };
  const context = { user: { id: 7, email: "ann@shop.test" }, appVersion: "1.4.33", osType: "Linux", osVersion: "12" };

  test("events carry the added properties; pages the user", () => {
    const { sent, client, analytics } = recorder();
    analytics.setClient(client, context);
    analytics.trackEvent("run_test_clicked", { testType: "web", browser: "Chromium" });
    analytics.trackPage("Login");
    analytics.identifyUser("7", {});
    expect(sent).toEqual([
      [
        "track",
        "run_test_clicked",
        {
          testType: "web",
          browser: "Chromium",
          userId: "7",
          email: "ann@shop.test",
          source: "ide",
          ide_version: "1.4.33",
          os: "Linux",
          os_version: "12",
        },
      ],
      ["page", "Login", { userId: "7", email: "ann@shop.test" }],
      ["identify", "7", {}],
    ]);
  });

  test.each([
    ["not loaded", false, context.user],
    ["no user id", true, { email: "a@b.c" }],
    ["no e-mail", true, { id: 1 }],
  ])("%s: dropped with a warning", (_name, load, user) => {
    const { sent, client, warnings, analytics } = recorder();
    if (load) analytics.setClient(client, { ...context, user });
    analytics.trackEvent("x");
    analytics.trackPage("y");
    expect(sent).toEqual([]);
    expect(warnings).toHaveLength(2);
  });

  test("a client that throws never fails the caller", () => {
    const { analytics, warnings } = recorder();
    analytics.setClient(
      {
        track: () => Promise.reject(new Error("offline")),
        page: () => {
          throw new Error("x");
        },
        identify: () => undefined,
      },
      context,
    );
    expect(() => analytics.trackEvent("e")).not.toThrow();
    expect(() => analytics.trackPage("p")).not.toThrow();
    expect(warnings.length).toBeGreaterThanOrEqual(1);
  });
});

test.each([
  ["http://127.0.0.1:4000", { protocol: "http", apiHost: "127.0.0.1:4000/v1" }],
  ["https://events.example.test/collect/", { protocol: "https", apiHost: "events.example.test/collect" }],
  ["", undefined],
  ["ftp://x", undefined],
])("analytics host of %j", (url, expected) => {
  expect(analyticsHostOf(url)).toEqual(expected);
});

describe("crash-report scrubbing", () => {
  test.each([
    ["https://a.test/p?token=1#x", "https://a.test/p"],
    ["https://a.test/p", "https://a.test/p"],
    ["/search?q=1", "/search"],
  ])("stripQuery %s", (url, out) => {
    expect(stripQuery(url)).toBe(out);
  });

  test("fetch breadcrumbs lose queries, bodies and credentials", () => {
    const crumb = scrubBreadcrumb({
      category: "fetch",
      data: {
        method: "POST",
        url: "https://a.atlassian.net/rest/api/3/search?jql=secret",
        status_code: 200,
        request_body: "{pw}",
        response_body: "{}",
        headers: { Authorization: "Basic abc", Accept: "json" },
      },
    });
    expect(crumb).toEqual({
      category: "fetch",
      data: {
        method: "POST",
        url: "https://a.atlassian.net/rest/api/3/search",
        status_code: 200,
        headers: { Accept: "json" },
      },
    });
  });

  test("navigation and console breadcrumbs", () => {
    expect(scrubBreadcrumb({ category: "navigation", data: { from: "/a?x=1", to: "/b#t" } })).toEqual({
      category: "navigation",
      data: { from: "/a", to: "/b" },
    });
    expect(scrubBreadcrumb({ category: "console", message: "sent Authorization: Bearer abc.def" })).toEqual({
      category: "console",
      message: "sent Authorization: [redacted]",
    });
  });

  test("events: request without query, body, cookies or secret headers; spans without queries", () => {
    const event = scrubEvent({
      message: "refresh_token=r1 failed",
      request: {
        url: "kestrion://localhost/index.html?k=1",
        query_string: "k=1",
        data: "x",
        cookies: { a: "b" },
        headers: { "User-Agent": "ua", Cookie: "c", authorization: "Bearer t" },
      },
      transaction: "/editor?file=secret",
      spans: [
        {
          description: "GET http://127.0.0.1:9/rest?jql=a b",
          data: { "http.query": "?jql=a", url: "http://127.0.0.1:9/rest?jql=a" },
        },
      ],
      breadcrumbs: [{ category: "xhr", data: { url: "https://x.test/?a=1" } }],
    });
    expect(event).toEqual({
      message: "refresh_token=[redacted] failed",
      request: { url: "kestrion://localhost/index.html", headers: { "User-Agent": "ua" } },
      transaction: "/editor",
      spans: [{ description: "GET http://127.0.0.1:9/rest b", data: { url: "http://127.0.0.1:9/rest" } }],
      breadcrumbs: [{ category: "xhr", data: { url: "https://x.test/" } }],
    });
  });

  test("release name", () => {
    expect(crashReleaseOf("1.4.33")).toBe("Kestrion-@1.4.33");
  });
});
