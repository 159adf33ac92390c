// Text chunks of a two-sided comparison: unchanged runs and conflict runs, as the conflict editor
// resolves them.
import { lineDiff } from "./gitDiff";

export interface MergeLeaf {
  lhs: unknown;
  rhs: unknown;
  isConflict: boolean;
  resolved: boolean;
  /** Text chunks only: "lhs" when the left run has more lines, else "rhs". */
  conflictType?: "lhs" | "rhs";
}

const conflict = (left: string[], right: string[]): MergeLeaf => ({
  lhs: left.join("\n"),
  rhs: right.join("\n"),
  isConflict: true,
  resolved: false,
  conflictType: left.length > right.length ? "lhs" : "rhs",
});

/** Unchanged runs become one plain chunk each (texts trimmed); every changed stretch one conflict chunk. */
export function diffChunks(lhsText: string, rhsText: string): MergeLeaf[] {
  const { lhs, rhs } = lineDiff(lhsText, rhsText);
  const chunks: MergeLeaf[] = [];
  let i = 0;
  let j = 0;
  while (i < lhs.length || j < rhs.length) {
    if (i >= lhs.length || j >= rhs.length) {
      chunks.push(
        conflict(
          lhs.slice(i).map((l) => l.text),
          rhs.slice(j).map((l) => l.text),
        ),
      );
      break;
    }
    if (lhs[i].mark === "U" && rhs[j].mark === "U") {
      const left: string[] = [];
      const right: string[] = [];
      while (i < lhs.length && j < rhs.length && lhs[i].mark === "U" && rhs[j].mark === "U") {
        left.push(lhs[i++].text);
        right.push(rhs[j++].text);
      }
      chunks.push({ lhs: left.join("\n").trim(), rhs: right.join("\n").trim(), isConflict: false, resolved: false });
      continue;
    }
    const left: string[] = [];
    const right: string[] = [];
    while (i < lhs.length && lhs[i].mark === "D") left.push(lhs[i++].text);
    while (j < rhs.length && rhs[j].mark === "A") right.push(rhs[j++].text);
    chunks.push(conflict(left, right));
  }
  return chunks;
}

/** True when any leaf of a tree of records, lists and leaves is a conflict. */
export function hasConflicts(node: unknown): boolean {
  if (Array.isArray(node)) return node.some(hasConflicts);
  if (!node || typeof node !== "object") return false;
  const leaf = node as Partial<MergeLeaf>;
  if (typeof leaf.isConflict === "boolean" && "lhs" in leaf && "rhs" in leaf) return leaf.isConflict;
  return Object.values(node).some(hasConflicts);
}
