// The host's system and architecture, read through one replaceable function so the macOS
// screens can be shown (and tested) on any machine.
import { arch as osArch, platform as osPlatform } from "../platform/os";

export interface HostFacts {
  platform: string;
  arch: string;
}

let read: () => Promise<HostFacts> = async () => {
  const [platform, arch] = await Promise.all([osPlatform().catch(() => "linux"), osArch().catch(() => "")]);
  return { platform, arch };
};
let cached: Promise<HostFacts> | undefined;

export const hostFacts = (): Promise<HostFacts> => (cached ??= read());

/** Tests (and nothing else) replace the host. */
export function setHostFacts(facts: () => Promise<HostFacts>): void {
  read = facts;
  cached = undefined;
}
