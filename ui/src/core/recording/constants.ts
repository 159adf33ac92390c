// Recorded literal values against the project's constants: values equal to a constant, URL
// constant or secret become "::" references in the review, and values the user names at save
// time become references to the new constants. Secret values are held in memory only and
// never put back into a step.
import { urlToName } from "../candidates";
import {
  type ConstantGroup,
  DEFAULT_ENVIRONMENT,
  GLOBAL_DATA,
  lookupConstant,
  parseGroups,
  variablePrefixOf,
} from "../constants";
import { joinPath } from "../fileSystem";
import type { ProjectFs } from "../projectFs";
import type { Step, StepPart } from "../steps";

/** One value of the project for the session's environment. */
export interface ProjectValue {
  variable: string;
  value: string;
  secret?: boolean;
}

/** A step part whose literal equals a project value. */
export interface ReplacableConstant {
  step: number;
  part: number;
  literal: string;
  variable: string;
  secret?: boolean;
}

const LITERAL_TYPES = new Set(["text", "url", "email"]);
export const isLiteralPart = (p: StepPart) => LITERAL_TYPES.has(p.type) && !!p.content && !p.content.startsWith("::");

/** Equal values: URLs by host (no "www"), clean decoded path and sorted query; others exactly. */
export function sameRecordedValue(literal: string, value: string, url: boolean): boolean {
  if (literal === value) return true;
  if (!url) return false;
  const a = urlToName(literal);
  return a !== undefined && a === urlToName(value);
}

/** The review's replacement: each literal equal to a project value shows as its reference. */
export function replaceRecordedConstants(
  steps: readonly Step[],
  values: readonly ProjectValue[],
): { steps: Step[]; replacableConstants: ReplacableConstant[] } {
  const pairs: ReplacableConstant[] = [];
  const out = steps.map((s, si) => {
    let changed = false;
    const parts = s.parts.map((p, pi) => {
      if (!isLiteralPart(p)) return p;
      const match = values.find((v) => v.value !== "" && sameRecordedValue(p.content!, v.value, p.type === "url"));
      if (!match) return p;
      changed = true;
      pairs.push({
        step: si,
        part: pi,
        literal: match.secret ? "" : p.content!,
        variable: match.variable,
        ...(match.secret ? { secret: true } : {}),
      });
      return { ...p, content: `::${match.variable}` };
    });
    return changed ? { ...s, parts } : s;
  });
  return { steps: out, replacableConstants: pairs };
}

/** A replaced part back to its literal or to its reference; a secret stays a reference. */
export function toggleRecordedConstant(
  steps: readonly Step[],
  pair: ReplacableConstant,
  useReference: boolean,
): Step[] {
  if (pair.secret && !useReference) return [...steps];
  return steps.map((s, i) =>
    i !== pair.step
      ? s
      : {
          ...s,
          parts: s.parts.map((p, pi) =>
            pi === pair.part ? { ...p, content: useReference ? `::${pair.variable}` : pair.literal } : p,
          ),
        },
  );
}

/** The distinct literal values the user may name: URLs apart from the rest. */
export function recordedLiterals(steps: readonly Step[]): { urls: string[]; others: string[] } {
  const urls: string[] = [];
  const others: string[] = [];
  for (const s of steps)
    for (const p of s.parts) {
      if (!isLiteralPart(p)) continue;
      const list = p.type === "url" ? urls : others;
      if (!list.includes(p.content!)) list.push(p.content!);
    }
  return { urls, others };
}

export interface NamedConstant {
  value: string;
  name: string;
}

/** At save: each literal equal to a named value becomes "::urls.name" or "::constants.file.name". */
export function applyNamedConstants(
  steps: readonly Step[],
  urls: readonly NamedConstant[],
  constants: readonly NamedConstant[],
  constantFile: string,
): Step[] {
  const refOf = (p: StepPart): string | undefined => {
    if (!isLiteralPart(p)) return undefined;
    if (p.type === "url") {
      const u = urls.find((c) => c.name && sameRecordedValue(p.content!, c.value, true));
      if (u) return `::urls.${u.name}`;
    }
    const c = constants.find((x) => x.name && x.value === p.content);
    return c && constantFile ? `::constants.${constantFile.split("/").join(".")}.${c.name}` : undefined;
  };
  return steps.map((s) => {
    let changed = false;
    const parts = s.parts.map((p) => {
      const ref = refOf(p);
      if (!ref) return p;
      changed = true;
      return { ...p, content: ref };
    });
    return changed ? { ...s, parts } : s;
  });
}

/**
 * Every constant, URL constant and secret of the project for an environment (the default group
 * allowed). Secret values are decrypted through `decrypt`; one that fails is left out.
 */
export async function readProjectValues(
  pfs: ProjectFs,
  projectPath: string,
  environment: string,
  decrypt: (cipher: string) => Promise<string | undefined>,
): Promise<ProjectValue[]> {
  const root = joinPath(projectPath, GLOBAL_DATA);
  if (!(await pfs.exists(root))) return [];
  let entries;
  try {
    entries = await pfs.fs.readDir(root, true);
  } catch {
    return [];
  }
  const out: ProjectValue[] = [];
  const files = entries.filter((e) => !e.isDir && variablePrefixOf(e.path) !== undefined).map((e) => e.path);
  for (const path of files.sort()) {
    const prefix = variablePrefixOf(path.slice(root.length + 1))!;
    const secret = prefix === "secrets" || prefix.startsWith("secrets.");
    const text = await pfs.readText(path, undefined, true);
    if (!text.success || text.data.trim() === "") continue;
    let groups: ConstantGroup[];
    try {
      const parsed = parseGroups(JSON.parse(text.data));
      if (!parsed.success) continue;
      groups = parsed.data;
    } catch {
      continue;
    }
    const names = new Set(groups.flatMap((g) => g.constants.map((c) => c.name)).filter(Boolean));
    for (const name of names) {
      const c = lookupConstant(groups, environment || DEFAULT_ENVIRONMENT, name, true);
      if (!c || c.value === "") continue;
      const value = secret ? await decrypt(c.value).catch(() => undefined) : c.value;
      if (value) out.push({ variable: `${prefix}.${name}`, value, ...(secret ? { secret: true } : {}) });
    }
  }
  return out;
}
