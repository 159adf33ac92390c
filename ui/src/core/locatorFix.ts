// Locator fixes reported by test runs ("locatorfix.action.vqmx"): reading the report, the
// screen's texts, and applying fixes to the pages one after another.
import { SEP, joinPath } from "./fileSystem";
import { fileTypeOfPath } from "./fileTypes";
import { type PageElement, type PageFiles, applyFallbackLocator, applyLocatorFix, pagePathOfDisplayName } from "./page";
import { FileWriteError, type WriteResult } from "./projectFs";
import { type Result, fail, ok } from "./result";
import { isInside } from "./runner/panel";
import { isRecord } from "./guards";

export type FixStatus = "todo" | "fixed" | "ignored";

export interface BackupFix {
  element: string;
  locatorType: string;
  locator: string;
  status?: FixStatus;
}
export interface FallbackFix {
  element: string;
  fallback: { locatorType?: string; locator?: string; backupLocators?: { locatorType: string; locator: string }[] };
  status?: FixStatus;
}
export interface LocatorFixReport {
  backupLocatorsUsed: BackupFix[];
  fallbackLocatorsUsed: FallbackFix[];
}

export const MISSING_FIELDS = "Json content is missing field backupLocatorsUsed and fallbackLocatorsUsed";
export const NOTHING_USED = "No backupLocators/ fallbackLocators used.";
export const NOT_JSON = "Not a json";
export const readError = (path: string) => `Error reading the file : ${path}`;

export function loadLocatorFixReport(value: unknown): Result<LocatorFixReport> {
  if (!isRecord(value)) return fail(MISSING_FIELDS);
  const b = value.backupLocatorsUsed;
  const f = value.fallbackLocatorsUsed;
  if (!Array.isArray(b) && !Array.isArray(f)) return fail(MISSING_FIELDS);
  const backups = (Array.isArray(b) ? b : []).filter(
    (r): r is BackupFix => isRecord(r) && typeof r.element === "string",
  );
  const fallbacks = (Array.isArray(f) ? f : []).filter(
    (r): r is FallbackFix => isRecord(r) && typeof r.element === "string" && isRecord(r.fallback),
  );
  if (backups.length === 0 && fallbacks.length === 0) return fail(NOTHING_USED);
  return ok({ backupLocatorsUsed: backups, fallbackLocatorsUsed: fallbacks });
}

export function parseLocatorFixText(text: string): Result<LocatorFixReport> {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return fail(NOT_JSON);
  }
  return loadLocatorFixReport(value);
}

export const isPending = (row: { status?: string }) => row.status === undefined || row.status === "todo";

export function locatorFixTitle(backups: number, fallbacks: number): string {
  if (backups > 0 && fallbacks > 0) return "Fix the failing main locators with backups and autohealed locators";
  if (backups > 0) return "Fix the failing main locators with backups";
  return "Fix the failing main locators with autohealed locators";
}

/** The bar over the screen after a run reported fixes; none when nothing was reported. */
export function locatorFixBar(
  backups: readonly { status?: string }[],
  fallbacks: readonly { status?: string }[],
): { text: string; done: boolean } | undefined {
  const n = backups.length + fallbacks.length;
  if (n === 0) return undefined;
  let text: string;
  if (backups.length > 0 && fallbacks.length > 0) text = `Backup and auto-healed locators used for ${n} elements`;
  else if (backups.length > 0) text = `Backup locator used for ${n} elements`;
  else text = `Auto-healed locator used for ${n} elements`;
  const done = !backups.some(isPending) && !fallbacks.some(isPending);
  return { text: done ? text + " No pending actions." : text, done };
}

/**
 * The page file and element of a report's display name. Only pages under the page folder
 * resolve: a name that climbs out of it resolves to nothing.
 */
export async function resolveFixElement(
  files: PageFiles,
  display: string,
): Promise<{ pagePath: string; name: string } | undefined> {
  const at = display.lastIndexOf(">");
  if (at < 0) return undefined;
  const pieces = display
    .slice(0, at)
    .split(">")
    .map((s) => s.trim());
  let name = display.slice(at + 1).trim();
  // A parameterised element is shown with its keys: "user (id, row)".
  const params = name.match(/^(.*\S)\s*\([^()]*\)$/);
  if (params) name = params[1];
  const safe = (s: string) => s !== "" && s !== "." && s !== ".." && !s.includes("/") && !s.includes("\\");
  if (!pieces.every(safe) || name === "") return undefined;
  const pageDir = joinPath(files.projectDir, "page");
  const pagePath = await pagePathOfDisplayName(files.pfs.fs, pieces.join(" > "), pageDir);
  if (!isInside(pagePath, pageDir) || pagePath === pageDir || !pagePath.startsWith(pageDir + SEP)) return undefined;
  return { pagePath, name };
}

export type FixResult = WriteResult | { success: false; errorCode: "UNKNOWN"; path: string; label?: string };

const unknownFailure = (path: string): FixResult => ({ success: false, errorCode: FileWriteError.UNKNOWN, path });

export async function fixBackupRow(files: PageFiles, row: BackupFix): Promise<FixResult> {
  const target = await resolveFixElement(files, row.element);
  if (!target) return unknownFailure(row.element);
  const entry = { name: "", path: target.pagePath, type: fileTypeOfPath(target.pagePath) };
  return applyLocatorFix(files, entry, { element: target.name, locator: row.locator, locatorType: row.locatorType });
}

export async function fixFallbackRow(files: PageFiles, row: FallbackFix): Promise<FixResult> {
  const target = await resolveFixElement(files, row.element);
  if (!target) return unknownFailure(row.element);
  const entry = { name: "", path: target.pagePath, type: fileTypeOfPath(target.pagePath) };
  return applyFallbackLocator(files, entry, { element: target.name, fallback: row.fallback as PageElement });
}

export type FixRow = { kind: "backup"; row: BackupFix } | { kind: "fallback"; row: FallbackFix };

/**
 * Applies fixes one at a time: each reads, changes and writes a whole page, so two at once on
 * one page would lose one of them.
 */
export class LocatorFixer {
  private tail: Promise<unknown> = Promise.resolve();

  constructor(private readonly files: PageFiles) {}

  fix(item: FixRow): Promise<FixResult> {
    const run = this.tail.then(() =>
      item.kind === "backup" ? fixBackupRow(this.files, item.row) : fixFallbackRow(this.files, item.row),
    );
    this.tail = run.catch(() => undefined);
    return run.catch((e: unknown) => ({ ...unknownFailure(item.row.element), error: e }));
  }

  /** Every row in order; the succeeded ones and the first failure. */
  async fixAll(items: readonly FixRow[]): Promise<{ fixed: number[]; firstFailure?: FixResult }> {
    const fixed: number[] = [];
    let firstFailure: FixResult | undefined;
    for (let i = 0; i < items.length; i++) {
      const r = await this.fix(items[i]);
      if (r.success) fixed.push(i);
      else firstFailure ??= r;
    }
    return { fixed, firstFailure };
  }
}
