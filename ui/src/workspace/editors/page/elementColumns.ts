// The element table's columns, shared by its header and its rows so both line up.
import type { CSSProperties } from "react";
import { ElementFieldTable } from "../../../core/page";

const columnWidth = (key: keyof typeof ElementFieldTable) =>
  ("width" in ElementFieldTable[key] ? ElementFieldTable[key].width : undefined) as string | undefined;

/** The options menu's column, kept free in the header too so the columns line up. */
export const OPTIONS_WIDTH = 32;

/**
 * A column of the table, the same in the header and the rows. In a narrow editor the locator
 * gives way first, then the name and the locator type.
 */
export const columnStyle = (key: keyof typeof ElementFieldTable): CSSProperties =>
  key === "locator"
    ? { flex: `1 1 ${columnWidth(key)}`, minWidth: 160, maxWidth: columnWidth(key), boxSizing: "border-box" }
    : key === "name" || key === "locatorType"
      ? { flex: `0 1 ${columnWidth(key)}`, minWidth: key === "name" ? 100 : 90, boxSizing: "border-box" }
      : { width: columnWidth(key), flexShrink: 0, boxSizing: "border-box" };

/**
 * A row (and the header) is two groups of columns: the name to the locator, then the backups to
 * the options. Where both do not fit the second goes under the first, header and rows alike, so
 * no column is pushed past the editor's edge.
 */
export const LINE: CSSProperties = { display: "flex", flexWrap: "wrap", alignItems: "flex-start", gap: "4px 8px" };
const px = (key: keyof typeof ElementFieldTable) => parseInt(columnWidth(key) ?? "0", 10);
/** The first group grows up to its columns' full widths (the mobile one has a column more). */
export const leadColumns = (mobile: boolean): CSSProperties => ({
  display: "flex",
  alignItems: "flex-start",
  gap: 8,
  flex: "1 1 560px",
  minWidth: 0,
  maxWidth: px("name") + px("locatorType") + px("locator") + 16 + (mobile ? px("mobileOs") + 8 : 0),
});
export const TAIL_COLUMNS: CSSProperties = { display: "flex", alignItems: "flex-start", gap: 8, flex: "1 0 auto" };
