// Element and page names made from the labels the recorder reports.
import { validateName } from "../nameCheck";
import type { RandomSource } from "./model";

export function elementNameOfLabel(label: string | undefined, random: RandomSource): string {
  const name = (label ?? "").replace(/ /g, "_").replace(/[^A-Za-z0-9_]/g, "");
  if (name === "") return `element_${random.int(0, 999)}`;
  return validateName(name).error ? `_${name}` : name;
}

export function pageNameOfLabel(label: string | undefined, random: RandomSource): string {
  const name = (label ?? "")
    .replace(/[^A-Za-z0-9_-]/g, "_")
    .replace(/_+/g, "_")
    .replace(/^_+|_+$/g, "");
  return name === "" ? `page_${random.id(6)}` : name;
}
