// The tests' CSV export, written by the suite editor and the feature's generated tests.

export interface TestsCsvRow {
  file: string;
  type: string;
  summary?: string;
  priority?: unknown;
  automated?: boolean;
  tags?: readonly string[];
  detailedSteps: readonly { action: string; expectedResult?: string }[];
}

export interface TestsCsvForm {
  /** Line breaks in a cell become spaces, so no cell splits a row. */
  oneLineCells: boolean;
  /** Every line ends with "\n" (else lines are only separated by it). */
  endWithNewline: boolean;
}

/** Double quotation marks and commas removed, so no cell needs quoting. */
const csvClean = (text: unknown): string =>
  (text === undefined || text === null ? "" : String(text)).split('"').join("").split(",").join("");

/** One row per test; as many Action columns as the longest test has steps. */
export function testsCsvText(rows: readonly TestsCsvRow[], form: TestsCsvForm): string {
  const width = rows.reduce((m, r) => Math.max(m, r.detailedSteps.length), 0);
  const cell = form.oneLineCells ? (v: unknown) => csvClean(v).replace(/\r\n|\r|\n/g, " ") : csvClean;
  const lines = [
    ["Test File", "Test Type", "Summary", "Priority", "Automated", "Tags", ...Array(width).fill("Action")].join(","),
  ];
  for (const r of rows) {
    const priority = r.priority === undefined || r.priority === null || r.priority === "" ? "" : `P${r.priority}`;
    lines.push(
      [
        r.file,
        r.type,
        r.summary ?? "",
        priority,
        r.automated ? "true" : "false",
        (r.tags ?? []).join(" "),
        ...r.detailedSteps.map((d) => (d.expectedResult ? `${d.action} -> ${d.expectedResult}` : d.action)),
      ]
        .map(cell)
        .join(","),
    );
  }
  return form.endWithNewline ? lines.map((l) => l + "\n").join("") : lines.join("\n");
}
