// Facts about the platform and the application, and ending or restarting it.
import { callService } from "./shellServices";

/** "linux" on this build (the interface maps "win32" and "darwin" too). */
export function platform(): Promise<string> {
  return callService("os.platform");
}

/** The machine's architecture as uname reports it, e.g. "x86_64" or "aarch64". */
export function arch(): Promise<string> {
  return callService("os.arch");
}

/** The distribution's version (VERSION_ID of os-release), else the kernel release. */
export function version(): Promise<string> {
  return callService("os.version");
}

export function type(): Promise<string> {
  return callService("os.type");
}

export function getAppName(): Promise<string> {
  return callService("app.getName");
}

export function getAppVersion(): Promise<string> {
  return callService("app.getVersion");
}

/** Ends the application (its companion programs are stopped first). */
export async function exitApp(code = 0): Promise<void> {
  await callService("process.exit", { code });
}

export async function relaunchApp(): Promise<void> {
  await callService("process.relaunch");
}
