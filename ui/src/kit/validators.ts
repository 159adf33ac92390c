// Small checks shared by several editors. Pure: `isUrlReachable` takes the command path.

import { type Validation, validateName } from "../core/nameCheck";

import { validateUrl } from "../core/stepEntry";

export { type Validation, validateName, validateUrl };

export function validateValue(text: string, isVariable: boolean, type: string): Validation {
  if (isVariable) return validateName(text, "Variable");
  if (type === "boolean")
    return /^(true|false)$/i.test(text)
      ? { error: false }
      : { error: true, reason: "Boolean value should be true or false!" };
  if (type === "number")
    return text.trim() !== "" && Number.isFinite(Number(text))
      ? { error: false }
      : { error: true, reason: "Not a valid number!" };
  if (type === "url") {
    const reason = validateUrl(text);
    return reason ? { error: true, reason } : { error: false };
  }
  return text.trim() === "" ? { error: true, reason: "Value is empty!" } : { error: false };
}

export type Invoke = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
export type ImageProbe = (src: string) => Promise<boolean>;

/**
 * True when the address answers. The native proxy's answer decides (it is false for a site that
 * does not respond); only when the call itself fails is the favicon loaded instead.
 */
export async function isUrlReachable(address: string, invoke: Invoke, probeImage: ImageProbe): Promise<boolean> {
  if (validateUrl(address)) return false;
  try {
    return (await invoke("proxy_request", { url: address })) === true;
  } catch {
    const url = new URL(address);
    return probeImage(`${url.protocol}//${url.host}/favicon.ico?${Date.now()}`);
  }
}

/** The page's own image loader as the probe of `isUrlReachable`. */
export const loadImage: ImageProbe = (src) =>
  new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(true);
    img.onerror = () => resolve(false);
    img.src = src;
  });

export type { TypedName as Column } from "../core/testData";
export { commonColumns } from "../core/testData";

export function htmlToText(html: string): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  const texts: string[] = [];
  const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) texts.push(n.textContent ?? "");
  return texts.join("\n");
}

export function countOccurrences(text: string, part: string): number {
  if (part === "") return 0;
  return text.split(part).length - 1;
}

export function stripBlankLines(text: string): string {
  const lines = text.split("\n").map((l) => (l.trim() === "" ? "" : l));
  while (lines.length > 0 && lines[0] === "") lines.shift();
  while (lines.length > 0 && lines[lines.length - 1] === "") lines.pop();
  return lines.join("\n");
}

export const identifierOf = (text: string) => text.replace(/[^A-Za-z0-9_]/g, "");
