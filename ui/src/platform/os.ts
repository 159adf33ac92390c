// Facts about the platform and the application, and ending or restarting it.
import { invokeService } from "./invoke";

/** "linux" on this build (the interface maps "win32" and "darwin" too). */
export function platform(): Promise<string> {
  return invokeService<string>("os.platform");
}

/** The machine's architecture as uname reports it, e.g. "x86_64" or "aarch64". */
export function arch(): Promise<string> {
  return invokeService<string>("os.arch");
}

/** The distribution's version (VERSION_ID of os-release), else the kernel release. */
export function version(): Promise<string> {
  return invokeService<string>("os.version");
}

export function type(): Promise<string> {
  return invokeService<string>("os.type");
}

export function getAppName(): Promise<string> {
  return invokeService<string>("app.getName");
}

export function getAppVersion(): Promise<string> {
  return invokeService<string>("app.getVersion");
}

/** Ends the application (its companion programs are stopped first). */
export async function exitApp(code = 0): Promise<void> {
  await invokeService("process.exit", { code });
}

export async function relaunchApp(): Promise<void> {
  await invokeService("process.relaunch");
}
