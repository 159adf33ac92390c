// The restricted system opener: http, https and mailto addresses, existing folders, and
// existing documents or media (video, image, PDF, HTML, text, CSV). Anything else rejects.
import { callService } from "./shellServices";

export async function openUrl(url: string): Promise<void> {
  await callService("opener.openUrl", { url });
}

export async function openPath(path: string): Promise<void> {
  await callService("opener.openPath", { path });
}

/** Opens the folder that holds path (or path itself when it is a folder). */
export async function revealItemInDir(path: string): Promise<void> {
  await callService("opener.revealItemInDir", { path });
}
