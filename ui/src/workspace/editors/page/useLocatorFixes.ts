// The fixes a run reported and their writes: one row at a time or all pending at once, each
// fixed row marked, the first failed write kept to be shown.
import { useContext, useMemo, useState } from "react";
import {
  type BackupFix,
  type FallbackFix,
  type FixResult,
  type FixRow,
  type FixStatus,
  LocatorFixer,
  isPending,
} from "../../../core/locatorFix";
import { FileWriteError, fileWriteErrorMessage } from "../../../core/projectFs";
import { ProjectContext, ProjectFsContext, RunContext } from "../../contexts";

export type FixKind = "backup" | "fallback";

export function useLocatorFixes() {
  const pfs = useContext(ProjectFsContext);
  const project = useContext(ProjectContext);
  const run = useContext(RunContext);
  const backups = run.backupLocatorsUsed as unknown as BackupFix[];
  const fallbacks = run.fallbackLocatorsUsed as unknown as FallbackFix[];
  const fixer = useMemo(
    () => (pfs ? new LocatorFixer({ pfs, projectDir: project.path }) : undefined),
    [pfs, project.path],
  );
  const [failure, setFailure] = useState("");
  const [fixingAll, setFixingAll] = useState(false);

  const setStatus = (kind: FixKind, indexes: readonly number[], status: FixStatus) => {
    const update = <T extends { status?: FixStatus }>(list: T[]) =>
      list.map((r, i) => (indexes.includes(i) ? { ...r, status } : r));
    if (kind === "backup")
      run.setBackupLocatorsUsed((l) => update(l as unknown as BackupFix[]) as unknown as Record<string, unknown>[]);
    else
      run.setFallbackLocatorsUsed((l) => update(l as unknown as FallbackFix[]) as unknown as Record<string, unknown>[]);
  };
  const report = (r: FixResult) => {
    if (r.success) return;
    const code = "errorCode" in r ? r.errorCode : FileWriteError.UNKNOWN;
    setFailure(fileWriteErrorMessage(code, r.path).message);
  };
  const itemOf = (kind: FixKind, i: number): FixRow =>
    kind === "backup" ? { kind, row: backups[i] } : { kind, row: fallbacks[i] };

  const fixOne = async (kind: FixKind, i: number) => {
    if (!fixer) return;
    setFailure("");
    const r = await fixer.fix(itemOf(kind, i));
    if (r.success) setStatus(kind, [i], "fixed");
    else report(r);
  };

  const pending = [
    ...backups.flatMap((r, i) => (isPending(r) ? [{ kind: "backup" as const, i }] : [])),
    ...fallbacks.flatMap((r, i) => (isPending(r) ? [{ kind: "fallback" as const, i }] : [])),
  ];
  const fixAll = async () => {
    if (!fixer) return;
    setFailure("");
    setFixingAll(true);
    const r = await fixer.fixAll(pending.map((p) => itemOf(p.kind, p.i)));
    setFixingAll(false);
    const done = r.fixed.map((j) => pending[j]);
    setStatus(
      "backup",
      done.filter((d) => d.kind === "backup").map((d) => d.i),
      "fixed",
    );
    setStatus(
      "fallback",
      done.filter((d) => d.kind === "fallback").map((d) => d.i),
      "fixed",
    );
    if (r.firstFailure) report(r.firstFailure);
  };

  return { backups, fallbacks, failure, fixingAll, pending, setStatus, fixOne, fixAll };
}
