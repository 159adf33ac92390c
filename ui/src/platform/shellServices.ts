// The shell services by name, with their arguments and replies (SERVICES.md beside this file
// says what each does). The typed clients (fs.ts, path.ts, …) are built on `callService`;
// `services` is the same map as a port that answers result records and never rejects.
import { type Result, fail, ok } from "../core/result";
import { errorTextOf } from "../core/commands";
import { getTransport } from "./transport";

/** Shell services travel under reserved names that never collide with the commands. */
export const SERVICE_PREFIX = "shell|";

export interface RawDirEntry {
  name: string;
  path: string;
  isDir: boolean;
  isFile: boolean;
  isSymlink: boolean;
  /** Present for folders when read recursively (linked folders are not entered). */
  children?: RawDirEntry[];
}

export type DialogKind = "info" | "warning" | "error";
export type GeometryUnit = "Logical" | "Physical";
export type CompanionProgram = "cli" | "recorder" | "kestrion-agent" | "qzp-vector-db";

export interface RawHttpResponse {
  status: number;
  ok: boolean;
  url: string;
  headers: Record<string, string>;
  /** Text, parsed JSON, or Base64 for "binary". */
  data: unknown;
}

export interface MonitorInfo {
  name: string | null;
  size: { width: number; height: number };
  position: { x: number; y: number };
  scaleFactor: number;
}

type NoArgs = Record<string, never>;

/** Every shell service: `args` is what the page sends, `reply` what it gets back. */
export interface ShellServices {
  "fs.exists": { args: { path: string }; reply: boolean };
  "fs.readTextFile": { args: { path: string }; reply: string };
  "fs.readTextFiles": {
    args: { paths: string[] };
    reply: ({ ok: true; value: string } | { ok: false; error: string; kind?: string })[];
  };
  "fs.readFile": { args: { path: string }; reply: string };
  "fs.writeTextFile": { args: { path: string; contents: string; append?: boolean }; reply: null };
  "fs.writeTextFiles": {
    args: { files: { path: string; contents: string }[] };
    reply: ({ ok: true } | { ok: false; error: string; kind?: string })[];
  };
  "fs.writeFile": { args: { path: string; data: string; append?: boolean }; reply: null };
  "fs.mkdir": { args: { path: string; recursive?: boolean }; reply: null };
  "fs.readDir": { args: { path: string; recursive?: boolean }; reply: RawDirEntry[] };
  "fs.removeFile": { args: { path: string }; reply: null };
  "fs.removeDir": { args: { path: string; recursive?: boolean }; reply: null };
  "fs.rename": { args: { from: string; to: string }; reply: null };
  "fs.copyFile": { args: { from: string; to: string }; reply: null };

  "path.join": { args: { paths: string[] }; reply: string };
  "path.sep": { args: NoArgs; reply: string };
  "path.appDataDir": { args: NoArgs; reply: string };
  "path.appCacheDir": { args: NoArgs; reply: string };
  "path.dirname": { args: { path: string }; reply: string };
  "path.basename": { args: { path: string; ext?: string }; reply: string };

  "os.platform": { args: NoArgs; reply: string };
  "os.arch": { args: NoArgs; reply: string };
  "os.version": { args: NoArgs; reply: string };
  "os.type": { args: NoArgs; reply: string };
  "app.getName": { args: NoArgs; reply: string };
  "app.getVersion": { args: NoArgs; reply: string };
  "process.exit": { args: { code?: number }; reply: null };
  "process.relaunch": { args: NoArgs; reply: null };

  "dialog.open": {
    args: {
      title?: string;
      multiple?: boolean;
      directory?: boolean;
      filters?: { name: string; extensions: string[] }[];
      defaultPath?: string;
    };
    reply: string | string[] | null;
  };
  "dialog.message": { args: { message: string; title?: string; kind?: DialogKind; okLabel?: string }; reply: null };
  "dialog.confirm": {
    args: { message: string; title?: string; kind?: DialogKind; okLabel?: string; cancelLabel?: string };
    reply: boolean;
  };

  "window.innerSize": { args: NoArgs; reply: { width: number; height: number } };
  "window.outerPosition": { args: NoArgs; reply: { x: number; y: number } };
  "window.scaleFactor": { args: NoArgs; reply: number };
  "window.setSize": { args: { width: number; height: number; type: GeometryUnit }; reply: null };
  "window.setPosition": { args: { x: number; y: number; type: GeometryUnit }; reply: null };
  "window.currentMonitor": { args: NoArgs; reply: MonitorInfo | null };
  "window.readyToClose": { args: { id: number }; reply: null };
  "window.setDarkTheme": { args: { dark: boolean }; reply: null };

  "clipboard.writeText": { args: { text: string }; reply: null };

  "opener.openUrl": { args: { url: string }; reply: null };
  "opener.openPath": { args: { path: string }; reply: null };
  "opener.revealItemInDir": { args: { path: string }; reply: null };

  "http.fetch": {
    args: {
      url: string;
      method?: string;
      headers?: Record<string, string>;
      body?: string;
      bodyEncoding?: "base64";
      responseType?: "text" | "json" | "binary";
      timeoutMs?: number;
    };
    reply: RawHttpResponse;
  };

  "command.spawn": {
    args: { program: CompanionProgram; args?: string[]; cwd?: string; id?: string };
    reply: { id: string; pid: number };
  };
  "command.write": { args: { id: string; data: string; encoding?: "base64" }; reply: null };
  "command.kill": { args: { id: string }; reply: null };
  "command.execute": {
    args: { program: CompanionProgram; args?: string[]; cwd?: string };
    reply: { code: number | null; signal: number | null; stdout: string; stderr: string };
  };

  "fileWatch.watch": { args: { path: string; recursive?: boolean; debounceMs?: number; id?: string }; reply: string };
  "fileWatch.unwatch": { args: { id: string }; reply: null };
}

export type ServiceName = keyof ShellServices;
export type ServiceArgs<N extends ServiceName> = ShellServices[N]["args"];
export type ServiceReply<N extends ServiceName> = ShellServices[N]["reply"];
type ServiceCallArgs<N extends ServiceName> =
  Record<string, never> extends ServiceArgs<N> ? [args?: ServiceArgs<N>] : [args: ServiceArgs<N>];

/**
 * Calls one service; rejects with the native error text (the typed clients keep that form), as a
 * `FileError` when the reply names its kind.
 */
export async function callService<N extends ServiceName>(
  name: N,
  ...args: ServiceCallArgs<N>
): Promise<ServiceReply<N>> {
  return (await getTransport().call(SERVICE_PREFIX + name, { ...(args[0] ?? {}) })) as ServiceReply<N>;
}

/** The shell services as a port: every outcome is a result record. */
export interface Services {
  call<N extends ServiceName>(name: N, ...args: ServiceCallArgs<N>): Promise<Result<ServiceReply<N>, string>>;
}

export const services: Services = {
  async call(name, ...args) {
    try {
      return ok(await callService(name, ...args));
    } catch (e) {
      return fail(errorTextOf(e));
    }
  },
};
