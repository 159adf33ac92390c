// `assembleFeatureContent` wired to the app: the project files, the web service's integrations,
// the document readers and inert HTML parsing.
import type { FeatureContent } from "../core/ai/testGeneration";
import { type AssembledContent, assembleFeatureContent } from "../core/feature/content";
import type { FeatureRecord } from "../core/feature/featureFile";
import { htmlToText } from "../kit/validators";
import { appStores, webClient } from "../workspace";
import { documentReaders } from "./documentReaders";

/** The Base64 parts of the pictures embedded as data addresses (parsed, never inserted). */
export function htmlPictures(html: string): string[] {
  const doc = new DOMParser().parseFromString(html, "text/html");
  const out: string[] = [];
  for (const img of Array.from(doc.querySelectorAll("img"))) {
    const m = /^data:image\/[^;,]*;base64,(.*)$/s.exec(img.getAttribute("src") ?? "");
    if (m) out.push(m[1]);
  }
  return out;
}

export async function assembleContent(feature: FeatureRecord, featurePath: string): Promise<AssembledContent> {
  const { pfs } = await appStores();
  return assembleFeatureContent(feature, featurePath, {
    pfs,
    integrations: webClient.integrations,
    readers: documentReaders,
    htmlToText,
    htmlPictures,
  });
}

/** The form `requestSpecGeneration` takes. */
export const assembleForRequest = (feature: FeatureRecord, featurePath: string): Promise<FeatureContent> =>
  assembleContent(feature, featurePath);
