// HTTP through the native side, limited to the compiled-in HTTP scope (the issue tracker's
// cloud sites). Redirects are followed only while they stay inside the scope.
import { base64ToBytes, bytesToBase64 } from "./bytes";
import { type RawHttpResponse, type ServiceArgs, callService } from "./shellServices";

export type ResponseType = "text" | "json" | "binary";

export interface HttpOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string | Uint8Array;
  timeoutMs?: number;
}

export interface HttpResponse<T> {
  status: number;
  ok: boolean;
  /** The address that answered, after redirects. */
  url: string;
  /** Lower-case names; repeated headers joined with ", ". */
  headers: Record<string, string>;
  data: T;
}

function request(url: string, options: HttpOptions, responseType: ResponseType): Promise<RawHttpResponse> {
  const { body, ...rest } = options;
  const args: ServiceArgs<"http.fetch"> = { url, responseType, ...rest };
  if (body instanceof Uint8Array) {
    args.body = bytesToBase64(body);
    args.bodyEncoding = "base64";
  } else if (body !== undefined) {
    args.body = body;
  }
  return callService("http.fetch", args);
}

export async function fetchText(url: string, options: HttpOptions = {}): Promise<HttpResponse<string>> {
  const r = await request(url, options, "text");
  return { ...r, data: r.data as string };
}

/** Rejects when the body is not JSON. */
export async function fetchJson<T = unknown>(url: string, options: HttpOptions = {}): Promise<HttpResponse<T>> {
  const r = await request(url, options, "json");
  return { ...r, data: r.data as T };
}

export async function fetchBytes(url: string, options: HttpOptions = {}): Promise<HttpResponse<Uint8Array>> {
  const r = await request(url, options, "binary");
  return { ...r, data: base64ToBytes(r.data as string) };
}
