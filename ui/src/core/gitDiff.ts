// Line diff of two texts (Myers, whole lines) and the split of a file with conflict markers.
import diffSequences from "@jest/diff-sequences";

export type LineMark = "D" | "A" | "U";

export interface DiffLine {
  text: string;
  mark: LineMark;
}

export interface LineDiff {
  lhs: DiffLine[];
  rhs: DiffLine[];
}

/** An empty side counts as one blank line. */
const linesOf = (text: string): string[] => (text === "" ? [" "] : text.split("\n"));

/** Marks lines of the left side outside the common subsequence "D", of the right side "A". */
export function lineDiff(lhsText: string, rhsText: string): LineDiff {
  const a = linesOf(lhsText);
  const b = linesOf(rhsText);
  const lhs: DiffLine[] = a.map((text) => ({ text, mark: "D" }));
  const rhs: DiffLine[] = b.map((text) => ({ text, mark: "A" }));
  diffSequences(
    a.length,
    b.length,
    (i, j) => a[i] === b[j],
    (n, ai, bi) => {
      for (let k = 0; k < n; k++) {
        lhs[ai + k].mark = "U";
        rhs[bi + k].mark = "U";
      }
    },
  );
  return { lhs, rhs };
}

/** One row of the two-pane view: a line on either side, or a gap where the other side has more. */
export interface DiffRow {
  left?: DiffLine & { no: number };
  right?: DiffLine & { no: number };
}

/** Pairs unchanged lines and sets each run of removed lines beside the run of added ones. */
export function alignDiff({ lhs, rhs }: LineDiff): DiffRow[] {
  const rows: DiffRow[] = [];
  let i = 0;
  let j = 0;
  while (i < lhs.length || j < rhs.length) {
    if (i < lhs.length && j < rhs.length && lhs[i].mark === "U" && rhs[j].mark === "U") {
      rows.push({ left: { ...lhs[i], no: i + 1 }, right: { ...rhs[j], no: j + 1 } });
      i++;
      j++;
      continue;
    }
    const del: number[] = [];
    const add: number[] = [];
    while (i < lhs.length && lhs[i].mark === "D") del.push(i++);
    while (j < rhs.length && rhs[j].mark === "A") add.push(j++);
    for (let k = 0; k < Math.max(del.length, add.length); k++) {
      const l = del[k];
      const r = add[k];
      rows.push({
        left: l === undefined ? undefined : { ...lhs[l], no: l + 1 },
        right: r === undefined ? undefined : { ...rhs[r], no: r + 1 },
      });
    }
    if (del.length === 0 && add.length === 0) {
      // Only reached when one side ended while the other still has unchanged lines: cannot happen
      // with a consistent diff, but never loop forever.
      if (i < lhs.length) rows.push({ left: { ...lhs[i], no: ++i } });
      else rows.push({ right: { ...rhs[j], no: ++j } });
    }
  }
  return rows;
}

export interface ConflictSplit {
  lhs: string;
  rhs: string;
  conflicts: number;
}

/** The local ("HEAD") and incoming sides of a text with conflict markers, and how many blocks it has. */
export function splitConflictMarkers(text: string): ConflictSplit {
  const lhs: string[] = [];
  const rhs: string[] = [];
  let conflicts = 0;
  let state: "both" | "left" | "right" = "both";
  for (const line of text.split("\n")) {
    if (state === "both" && line.startsWith("<<<<<<< HEAD")) {
      conflicts++;
      state = "left";
    } else if (state === "left" && line.startsWith("=======")) {
      state = "right";
    } else if (state === "right" && /^>>>>>>> \w/.test(line)) {
      state = "both";
    } else {
      if (state !== "right") lhs.push(line);
      if (state !== "left") rhs.push(line);
    }
  }
  return { lhs: lhs.join("\n"), rhs: rhs.join("\n"), conflicts };
}
