// Service addresses and keys are settings of the native side; it hands them to the page at
// document start (`window.__KESTRION_CONFIG__`), so nothing secret is compiled into the bundle.

export interface ServiceConfig {
  webAppUrl: string;
  s3BucketUrl: string;
  /** Spelled as the rest of the interface knows it. */
  aiWebSockerUrl: string;
  docsUrl: string;
  webAppClientId: string;
  webAppClientSecret: string;
  enableAutomationGeneration: boolean;
  analyticsWriteKey: string;
  crashReportDsn: string;
  downloadPageUrl: string;
  supportAddress: string;
  jiraApiTokenHelpUrl: string;
  gitSshTokenHelpUrl: string;
  /** The package registry's page on version ranges (project preferences, Libraries). */
  semverHelpUrl: string;
  /** Where usage events go (the analytics client's API host). */
  analyticsUrl: string;
  debugLogPassphrase: string;
  /** The issue tracker's account that reported issues are assigned to. */
  jiraAssigneeAccountId: string;
  /** The Figma REST API (version 1) the feature attachments read frames from. */
  figmaApiBaseUrl: string;
  /** Seconds a feature's vector search may take before it counts as finished with no result. */
  vectorSearchTimeoutSeconds: string;
}

export const emptyServiceConfig = (): ServiceConfig => ({
  webAppUrl: "",
  s3BucketUrl: "",
  aiWebSockerUrl: "",
  docsUrl: "",
  webAppClientId: "",
  webAppClientSecret: "",
  enableAutomationGeneration: false,
  analyticsWriteKey: "",
  crashReportDsn: "",
  downloadPageUrl: "",
  supportAddress: "",
  jiraApiTokenHelpUrl: "",
  gitSshTokenHelpUrl: "",
  semverHelpUrl: "",
  analyticsUrl: "",
  debugLogPassphrase: "",
  jiraAssigneeAccountId: "",
  figmaApiBaseUrl: "",
  vectorSearchTimeoutSeconds: "",
});

/** Takes the known members of an injected record; anything of the wrong type keeps the empty value. */
export function serviceConfigFrom(raw: unknown): ServiceConfig {
  const config = emptyServiceConfig();
  if (typeof raw !== "object" || raw === null) return config;
  const src = raw as Record<string, unknown>;
  const target = config as unknown as Record<string, unknown>;
  for (const key of Object.keys(config)) {
    if (typeof src[key] === typeof target[key]) target[key] = src[key];
  }
  return config;
}

let current: ServiceConfig | null = null;

/** The injected settings, read once; tests install their own with `setServiceConfig`. */
export function serviceConfig(): ServiceConfig {
  if (!current) {
    const injected = (globalThis as { __KESTRION_CONFIG__?: unknown }).__KESTRION_CONFIG__;
    current = serviceConfigFrom(injected);
  }
  return current;
}

export function setServiceConfig(config: Partial<ServiceConfig> | null): void {
  current = config ? { ...emptyServiceConfig(), ...config } : null;
}

export const DocPage = {
  HOME: "/",
  DOCS_HOME: "docs/Kestrion/Get Started/onboard",
  AI_TEST_GENERATION: "docs/Kestrion/Generate%20Tests/Autogenerate/",
  TEST_SUITE: "docs/Kestrion/Run Tests/test-suite",
  VISUAL_COMPARISON: "docs/Kestrion/Visual%20Testing/visual-testcase",
  FIGMA_CREATE_CONNECTION: "docs/Kestrion/Integrations/figma/#connecting-figma-with-kestrion",
  GET_FIGMA_FILE_ID: "docs/Kestrion/Generate%20Tests/Autogenerate/#adding-figma-design-files",
  IOS_CONNECT_DEVICE: "",
  IOS_INSTALL_RUNTIMES: "",
  ANDROID_CONNECT_DEVICE: "docs/Kestrion/Mobile%20Testing/getstarted/",
  CREATE_FUNCTION: "docs/Kestrion/Pages/functions/#creating-page-functions",
  API_CREATE: "docs/Kestrion/Create%20Tests/create-a-apitestcase/#create-api-request",
} as const;
export type DocPage = (typeof DocPage)[keyof typeof DocPage];

export const WebAppPage = { HOME: "/", INTEGRATIONS: "integrations", SIGN_UP: "sign_up" } as const;
export type WebAppPage = (typeof WebAppPage)[keyof typeof WebAppPage];

/** `page` resolved against `base` as a URL; the base itself when there is no page or no valid URL. */
export function resolveAgainst(base: string, page?: string): string {
  if (!page) return base;
  try {
    return new URL(page, base.endsWith("/") ? base : base + "/").toString();
  } catch {
    return base;
  }
}

export const docsUrlOf = (page?: DocPage) => resolveAgainst(serviceConfig().docsUrl, page);
export const webAppUrlOf = (page?: WebAppPage) => resolveAgainst(serviceConfig().webAppUrl, page);

export const HelpLink = {
  get JIRA_API_TOKEN() {
    return serviceConfig().jiraApiTokenHelpUrl;
  },
  get GIT_SSH_TOKEN_SETUP() {
    return serviceConfig().gitSshTokenHelpUrl;
  },
};
