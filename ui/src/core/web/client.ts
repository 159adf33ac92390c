// The interface's client of the product's web service: bearer token from the token file, one
// refresh on 401 (shared by every request that meets it meanwhile), every status an answer.
import type { Commands, SessionToken } from "../commands";
import type { ProjectAutomationType } from "../fileTypes";
import type { Result } from "../result";
import type { ProjectConfig } from "../project";
import {
  type HttpAnswer,
  type HttpClient,
  type HttpMethod,
  type HttpRequest,
  type SessionCheck,
  type SessionUser,
  type WebAnswer,
  type WebRequestArgs,
  isException,
} from "./http";
import { Integrations } from "./integrations";
import type { ServiceConfig } from "./serviceConfig";
import { isRecord } from "../guards";

export type { SessionToken };
export * from "./http";

export interface WebProject extends ProjectConfig {
  setupComplete: boolean;
}

const AUTOMATION_TYPES: readonly ProjectAutomationType[] = ["web", "mobile", "api", "desktop"];

const messageOf = (data: unknown): string | undefined =>
  isRecord(data) && typeof data.message === "string" ? data.message : undefined;

/** `fetch` as the `HttpClient`: JSON bodies parsed, other bodies kept as text. */
export function fetchHttpClient(fetchFn: typeof fetch = fetch): HttpClient {
  return async (req) => {
    const init: RequestInit = { method: req.method.toUpperCase(), headers: req.headers };
    if (req.body !== undefined) init.body = req.body;
    if (req.timeoutMs) init.signal = AbortSignal.timeout(req.timeoutMs);
    const res = await fetchFn(req.url, init);
    const text = await res.text();
    let data: unknown = text;
    if (text !== "") {
      try {
        data = JSON.parse(text);
      } catch {
        data = text;
      }
    } else {
      data = undefined;
    }
    const headers: Record<string, string> = {};
    res.headers.forEach((value, name) => {
      headers[name.toLowerCase()] = value;
    });
    return { status: res.status, data, headers };
  };
}

export class WebClient {
  private refreshing: Promise<SessionToken | undefined> | null = null;
  /** Connections, Jira and Figma material for features. */
  readonly integrations: Integrations;

  constructor(
    private readonly http: HttpClient,
    private readonly commands: Commands,
    private readonly config: () => ServiceConfig,
  ) {
    this.integrations = new Integrations(this, http, config);
  }

  async readSessionToken(): Promise<SessionToken> {
    const read = await this.commands.call("read_token");
    const record: SessionToken = read.success && isRecord(read.data) ? read.data : {};
    if (!record.access_token) {
      // Without a token the session is over either way; a failed log-out only leaves the
      // native session flags as they were, and the next check logs out again.
      const out = await this.commands.call("log_out");
      if (!out.success) console.error("Logging out after a missing token failed:", out.error);
    }
    return record;
  }

  /** A failure is the native text (the token file could not be written). */
  async saveSessionToken(token: SessionToken): Promise<Result<null>> {
    return this.commands.call("save_token", { token });
  }

  async accessToken(): Promise<string | undefined> {
    return (await this.readSessionToken()).access_token;
  }

  async authHeaders(): Promise<Record<string, string> | undefined> {
    const token = await this.accessToken();
    return token ? { Authorization: `Bearer ${token}` } : undefined;
  }

  url(path: string, params?: Record<string, string>): string {
    const base = this.config().webAppUrl;
    const url = new URL(path, base.endsWith("/") ? base : base + "/");
    for (const [k, v] of Object.entries(params ?? {})) url.searchParams.append(k, v);
    return url.toString();
  }

  async webRequest<T = unknown>(method: HttpMethod, path: string, args: WebRequestArgs = {}): Promise<WebAnswer<T>> {
    const { body = {}, options = {}, retry = true, auth, params } = args;
    let headers: Record<string, string> | undefined;
    if (auth === "no_auth") headers = { ...(options.headers ?? {}) };
    else if (options.headers) headers = options.headers;
    else headers = await this.authHeaders();
    if (!headers) return { exception: "unauthorized" };
    let url: string;
    try {
      url = this.url(path, params);
    } catch {
      return { exception: "connection_error" };
    }
    const request: HttpRequest = { method, url, headers: { ...headers }, timeoutMs: options.timeoutMs };
    if (method !== "get") {
      request.body = JSON.stringify(body);
      request.headers["Content-Type"] ??= "application/json";
    }
    let answer: HttpAnswer;
    try {
      answer = await this.http(request);
    } catch {
      // The address carries tokens and secrets: it is never logged.
      return { exception: "connection_error" };
    }
    if (answer.status === 401 && retry) {
      const token = await this.refreshAccessToken();
      if (token?.access_token) {
        return this.webRequest<T>(method, path, {
          ...args,
          retry: false,
          options: {
            ...options,
            headers: { ...(options.headers ?? {}), Authorization: `Bearer ${token.access_token}` },
          },
        });
      }
    }
    return answer as HttpAnswer<T>;
  }

  /** One refresh at a time: requests that meet 401 while one runs wait for its token. */
  refreshAccessToken(): Promise<SessionToken | undefined> {
    if (!this.refreshing) {
      this.refreshing = this.refreshOnce().finally(() => {
        this.refreshing = null;
      });
    }
    return this.refreshing;
  }

  private async refreshOnce(): Promise<SessionToken | undefined> {
    const old = await this.readSessionToken();
    if (!old.refresh_token) return undefined;
    const { webAppClientId, webAppClientSecret } = this.config();
    let answer: HttpAnswer | undefined;
    try {
      answer = await this.http({
        method: "post",
        url: this.url("/oauth/token", {
          grant_type: "refresh_token",
          refresh_token: old.refresh_token,
          client_id: webAppClientId,
          client_secret: webAppClientSecret,
        }),
        headers: { Authorization: `Bearer ${old.access_token ?? ""}`, "Content-Type": "application/json" },
        body: "{}",
      });
    } catch {
      answer = undefined;
    }
    const token = answer?.data;
    if (!answer || answer.status !== 200 || !isRecord(token) || !token.access_token) {
      // The refresh token is spent: clear it and let the session check report the sign-out.
      // Neither failure changes the answer (no token); both are logged for the debug log.
      const cleared = await this.saveSessionToken({});
      if (!cleared.success) console.error("Clearing the session token failed:", cleared.error);
      const pinged = await this.commands.call("ping", { allowRetry: false });
      if (!pinged.success) console.error("The session check after a failed refresh failed:", pinged.error);
      return undefined;
    }
    // The new token serves this request even when it cannot be stored; the next start signs in again.
    const saved = await this.saveSessionToken(token as SessionToken);
    if (!saved.success) console.error("Storing the refreshed session token failed:", saved.error);
    return token as SessionToken;
  }

  async fetchSessionUser(): Promise<SessionCheck> {
    const answer = await this.webRequest("post", "/oauth/ping");
    if (isException(answer))
      return answer.exception === "connection_error" ? { status: "connection_error" } : { status: "unauthorized" };
    if (answer.status === 403) return { status: "forbidden", message: messageOf(answer.data) };
    if (answer.status === 401 || answer.status > 299)
      return { status: "unauthorized", message: messageOf(answer.data) };
    const user = isRecord(answer.data) && isRecord(answer.data.user) ? (answer.data.user as SessionUser) : undefined;
    return { status: "success", user };
  }

  async fetchWebProjects(): Promise<WebProject[]> {
    const answer = await this.webRequest("post", "/oauth/projects");
    if (isException(answer) || !Array.isArray(answer.data)) return [];
    return answer.data.filter(isRecord).map(webProjectOf);
  }

  async createWebProject(config: ProjectConfig): Promise<Result<ProjectConfig>> {
    const answer = await this.webRequest("post", "/oauth/project/create", {
      body: {
        project: {
          name: config.name,
          project_uniq_id: config.id,
          automation_types: automationRecord(config.automationTypes),
        },
      },
    });
    if (!isException(answer) && answer.status === 200) return { success: true, data: config };
    return { success: false, error: (!isException(answer) && messageOf(answer.data)) || "Error creating project!" };
  }

  async updateWebProject(config: ProjectConfig): Promise<Result<ProjectConfig>> {
    const types = config.automationTypes.length > 0 ? automationRecord(config.automationTypes) : { web: true };
    const answer = await this.webRequest("post", "/oauth/project/update", {
      body: {
        project: {
          name: config.name,
          project_uniq_id: config.id,
          automation_types: types,
          setup_complete: config.setupComplete,
        },
      },
    });
    if (!isException(answer) && answer.status === 200) return { success: true, data: config };
    return { success: false, error: (!isException(answer) && messageOf(answer.data)) || "Error updating project!" };
  }

  async imageToBase64(imageUrl: string): Promise<string | undefined> {
    const answer = await this.webRequest("post", "/oauth/image_to_base64", { body: { image_url: imageUrl } });
    if (isException(answer) || !isRecord(answer.data)) return undefined;
    return typeof answer.data.base64_image === "string" ? answer.data.base64_image : undefined;
  }
}

function automationRecord(types: readonly string[]): Record<string, boolean> {
  return Object.fromEntries(types.map((t) => [t, true]));
}

export function webProjectOf(item: Record<string, unknown>): WebProject {
  const flags = isRecord(item.automation_types) ? item.automation_types : {};
  return {
    name: typeof item.name === "string" ? item.name : "",
    id: item.project_uniq_id === undefined || item.project_uniq_id === null ? "" : String(item.project_uniq_id),
    automationTypes: AUTOMATION_TYPES.filter((t) => flags[t] === true),
    testCaseManagementConfig: isRecord(item.test_case_management_config) ? item.test_case_management_config : {},
    setupComplete: item.setup_complete === true,
    path: "",
    mode: item.mode === "agent" ? "agent" : "native",
  };
}
