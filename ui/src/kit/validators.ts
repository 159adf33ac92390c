// Small checks shared by several editors. Pure: `isUrlReachable` takes the command path.

export interface Validation {
  error: boolean;
  reason?: string;
}

/** The error text, or undefined for a valid http(s) address. */
export function validateUrl(text: string): string | undefined {
  if (!text || text.trim() === "") return "Url is empty";
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return text.startsWith("http://") || text.startsWith("https://") ? "Invalid Url entered!" : "Url should start with http:// or https://";
  }
  if (url.protocol === "http:" || url.protocol === "https:") return undefined;
  return "Only htpp, https protocols supported";
}

const RESERVED_WORDS = new Set(
  "abstract arguments await boolean break byte case catch char class const continue debugger default delete do double else enum eval export extends false final finally float for function goto if implements import in instanceof int interface let long native new null package private protected public return short static super switch synchronized this throw throws transient true try typeof var void volatile while with yield".split(
    " ",
  ),
);

/** The one rule for user-given names (elements, functions, variables...). */
export function validateName(name: unknown, label?: string): Validation {
  const labelText = label ? `${label} name` : "Name";
  if (typeof name !== "string" || name === "") return { error: true, reason: `${labelText} should not be empty` };
  if (name.startsWith("__")) return { error: true, reason: `__ denotes system generated name. Assign a ${labelText}` };
  if (RESERVED_WORDS.has(name)) return { error: true, reason: `${name} is a reserved keyword` };
  if (!/^[A-Za-z_$]/.test(name)) return { error: true, reason: `${labelText} should start with alphabets OR _` };
  if (!/^.[A-Za-z0-9_$]*$/su.test(name)) return { error: true, reason: `${labelText} should not contain special characters / spaces` };
  return { error: false };
}



export function validateValue(text: string, isVariable: boolean, type: string): Validation {
  if (isVariable) return validateName(text, "Variable");
  if (type === "boolean") return /^(true|false)$/i.test(text) ? { error: false } : { error: true, reason: "Boolean value should be true or false!" };
  if (type === "number") return text.trim() !== "" && Number.isFinite(Number(text)) ? { error: false } : { error: true, reason: "Not a valid number!" };
  if (type === "url") {
    const reason = validateUrl(text);
    return reason ? { error: true, reason } : { error: false };
  }
  return text.trim() === "" ? { error: true, reason: "Value is empty!" } : { error: false };
}

export type Invoke = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
export type ImageProbe = (src: string) => Promise<boolean>;

/** True when the address answers: through the native proxy, else by loading its favicon. */
export async function isUrlReachable(address: string, invoke: Invoke, probeImage: ImageProbe): Promise<boolean> {
  if (validateUrl(address)) return false;
  try {
    await invoke("proxy_request", { url: address });
    return true;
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

export interface Column {
  name: string;
  type: string;
}

/** The columns (name and type) present in every table, in the order of the first. */
export function commonColumns(tables: readonly (readonly Column[])[]): Column[] {
  if (tables.length === 0) return [];
  const [first, ...rest] = tables;
  return first.filter((c) => rest.every((t) => t.some((o) => o.name === c.name && o.type === c.type)));
}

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
