import type { KitPalette } from "./theme";

/** A palette key, or the text itself when it names no key. */
export const color = (palette: KitPalette, key: string | undefined): string | undefined =>
  key ? ((palette as unknown as Record<string, string>)[key] ?? key) : undefined;
