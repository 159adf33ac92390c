// The web service's wire shapes: one HTTP request and its answer, the client's exceptions and
// the session check, shared by the client and the integrations it carries.
export type HttpMethod = "get" | "post" | "put" | "delete";

export interface HttpRequest {
  method: HttpMethod;
  url: string;
  headers: Record<string, string>;
  /** JSON text; absent for GET. */
  body?: string;
  timeoutMs?: number;
}

export interface HttpAnswer<T = unknown> {
  status: number;
  data: T;
  headers: Record<string, string>;
}

/** Sends one request; rejects only when no answer came (every status resolves). */
export type HttpClient = (request: HttpRequest) => Promise<HttpAnswer>;

export type WebException = { exception: "unauthorized" } | { exception: "connection_error" };
export type WebAnswer<T = unknown> = HttpAnswer<T> | WebException;

export const isException = (a: WebAnswer): a is WebException => "exception" in a;

export interface RequestOptions {
  headers?: Record<string, string>;
  timeoutMs?: number;
}

export interface WebRequestArgs {
  body?: unknown;
  options?: RequestOptions;
  retry?: boolean;
  auth?: "no_auth";
  params?: Record<string, string>;
}

export interface SessionUser {
  id?: unknown;
  email?: string;
  name?: string;
  [member: string]: unknown;
}

export type SessionCheck =
  | { status: "success"; user: SessionUser | undefined }
  | { status: "forbidden" | "unauthorized"; message?: string }
  | { status: "connection_error" };
