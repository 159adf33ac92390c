// Whether an environment's site answers: its SITE_URL (default group allowed) through the
// native proxy. The environment and run screens share both checks.
import type { Commands } from "../core/commands";
import { readSiteUrl } from "../core/constants";
import type { ProjectFs } from "../core/projectFs";
import { type ImageProbe, isUrlReachable, loadImage } from "./validators";

export interface SiteStatus {
  up: boolean;
  /** The address checked; empty when the environment has none. */
  address: string;
}

export async function checkSiteUrl(
  pfs: ProjectFs,
  projectPath: string,
  environment: string,
  commands: Commands,
  probe: ImageProbe = loadImage,
): Promise<SiteStatus> {
  const address = (await readSiteUrl(pfs, projectPath, environment)) ?? "";
  if (address === "") return { up: false, address };
  const invoke = async (cmd: string, args: Record<string, unknown>) => {
    const r = await commands.call(cmd as "proxy_request", args as { url: string });
    if (!r.success) throw new Error(r.error);
    return r.data;
  };
  return { up: await isUrlReachable(address, invoke, probe), address };
}

/**
 * Checks up to `tries` times, `delayMs` apart, until the site is up (or down, as expected);
 * stops early when `signal` aborts. Resolves with the last status seen.
 */
export async function waitForSiteUrl(
  check: () => Promise<SiteStatus>,
  expectUp: boolean,
  { tries = 10, delayMs = 3000, signal }: { tries?: number; delayMs?: number; signal?: AbortSignal } = {},
): Promise<SiteStatus | undefined> {
  let last: SiteStatus | undefined;
  for (let i = 0; i < tries; i++) {
    if (signal?.aborted) return last;
    if (i > 0)
      await new Promise<void>((resolve) => {
        const t = setTimeout(resolve, delayMs);
        signal?.addEventListener("abort", () => (clearTimeout(t), resolve()), { once: true });
      });
    if (signal?.aborted) return last;
    last = await check();
    if (last.up === expectUp) return last;
  }
  return last;
}
