// The review's steps: runs that an existing page function performs become calls (and can be
// expanded back), literals equal to a project constant show as its reference (per step).
import { useEffect, useRef, useState } from "react";
import { type Candidate, functionCallStep, reuseFunctionsInSteps } from "../../core/candidates";
import { joinPath } from "../../core/fileSystem";
import type { ProjectFs } from "../../core/projectFs";
import {
  type ReplacableConstant,
  readProjectValues,
  replaceRecordedConstants,
  toggleRecordedConstant,
} from "../../core/recording/constants";
import type { RecordedResult } from "../../core/recording/model";
import { keepReferencedElements } from "../../core/recording/saving";
import type { Step } from "../../core/steps";
import { Button, ButtonVariant, Spinner, Text } from "../../kit";
import { RecordedStepRows } from "./RecordedStepRows";

/** Marks kept on step objects (copies keep them): which call or run a step belongs to. */
type Tagged = Step & { reviewCall?: number; reviewRun?: number; reviewConst?: number };

export interface ReviewPrepared {
  steps: Step[];
  calls: Map<number, Candidate>;
  pairs: ReplacableConstant[];
}

/**
 * Prepares the steps for review: deleted steps and the elements only they used go, page
 * functions replace the runs they perform, then literals become constant references.
 */
export async function prepareReview(
  pfs: ProjectFs,
  projectDir: string,
  testType: string,
  environment: string,
  result: RecordedResult,
  deleted: readonly number[],
  cancelled: () => boolean,
): Promise<{ result: RecordedResult; calls: Map<number, Candidate>; pairs: ReplacableConstant[] }> {
  const pageDir = joinPath(projectDir, "page");
  const kept = keepReferencedElements(result, deleted, pageDir);
  const gone = new Set(deleted);
  let steps: Tagged[] = result.steps.filter((_, i) => !gone.has(i));
  const calls = new Map<number, Candidate>();
  // The recorded pages are the ones the element parts name; only those already on disk have functions.
  const existing = [...new Set(result.pages.filter((p) => !p.unsaved && p.filePath).map((p) => p.filePath))];
  if (existing.length > 0 && !cancelled()) {
    const reuse = await reuseFunctionsInSteps(
      { pfs, projectDir, commands: pfs.env.commands },
      steps,
      testType,
      existing,
    ).catch(() => undefined);
    if (reuse && !cancelled()) {
      let id = 0;
      steps = reuse.newSteps.map((s, i) => {
        const c = reuse.newCandidates[i + 1];
        if (!c) return s;
        calls.set(++id, c);
        return { ...s, reviewCall: id, index: c.steps.find((x) => x.index !== undefined)?.index ?? i };
      });
    }
  }
  const decrypt = async (cipher: string) => {
    const r = await pfs.env.commands.call("decrypt_secret", { secret: cipher });
    return r.success ? r.data : undefined;
  };
  const values = await readProjectValues(pfs, projectDir, environment, decrypt).catch(() => []);
  const replaced = replaceRecordedConstants(steps, values);
  const tagged = replaced.steps.map((s, i) => ({ ...s, reviewConst: i }) as Tagged);
  return { result: { ...kept, steps: tagged }, calls, pairs: replaced.replacableConstants };
}

export function RecordedTestView({
  pfs,
  projectDir,
  testType,
  environment,
  result,
  deleted,
  setResult,
  setDeleted,
  onBusy,
}: {
  pfs: ProjectFs;
  projectDir: string;
  testType: string;
  environment: string;
  result: RecordedResult;
  deleted: number[];
  setResult: (r: RecordedResult) => void;
  setDeleted: (d: number[]) => void;
  onBusy: (busy: boolean) => void;
}) {
  const [busy, setBusy] = useState(true);
  const [calls, setCalls] = useState(new Map<number, Candidate>());
  const [pairs, setPairs] = useState<ReplacableConstant[]>([]);
  const [literal, setLiteral] = useState(new Set<number>());
  const cancelled = useRef(false);
  const started = useRef(false);
  const latest = useRef({ result, deleted });
  latest.current = { result, deleted };

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    onBusy(true);
    void prepareReview(pfs, projectDir, testType, environment, result, deleted, () => cancelled.current).then((r) => {
      setCalls(r.calls);
      setPairs(r.pairs);
      setResult(r.result);
      setDeleted([]);
      setBusy(false);
      onBusy(false);
    });
  }, [pfs, projectDir, testType, environment, result, deleted, setResult, setDeleted, onBusy]);

  const steps = result.steps as Tagged[];
  const expand = (id: number) => {
    const c = calls.get(id);
    const at = steps.findIndex((s) => s.reviewCall === id);
    if (!c || at < 0) return;
    const run = c.steps.map((s) => ({ ...s, reviewRun: id }) as Tagged);
    setResult({ ...result, steps: [...steps.slice(0, at), ...run, ...steps.slice(at + 1)] });
    setDeleted([]);
  };
  const collapse = (id: number) => {
    const c = calls.get(id);
    const first = steps.findIndex((s) => s.reviewRun === id);
    if (!c || first < 0) return;
    let end = first;
    while (end < steps.length && steps[end].reviewRun === id) end++;
    const call: Tagged = { ...functionCallStep(c), reviewCall: id, index: steps[first].index ?? first };
    setResult({ ...result, steps: [...steps.slice(0, first), call, ...steps.slice(end)] });
    setDeleted([]);
  };
  const toggleConst = (tag: number) => {
    const at = steps.findIndex((s) => s.reviewConst === tag);
    if (at < 0) return;
    const useReference = literal.has(tag);
    let next: Step[] = steps;
    for (const p of pairs.filter((x) => x.step === tag))
      next = toggleRecordedConstant(next, { ...p, step: at }, useReference);
    setLiteral((l) => {
      const n = new Set(l);
      if (useReference) n.delete(tag);
      else n.add(tag);
      return n;
    });
    setResult({ ...result, steps: next });
  };

  return (
    <div data-testid="recorded-test" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <Text variant="mediumSemiBold">Test Steps:</Text>
      {busy ? (
        <div style={{ display: "flex", gap: 8, alignItems: "center" }} data-testid="recorded-test-busy">
          <Spinner />
          <Text>Getting functions...</Text>
          <Button
            variant={ButtonVariant.secondary}
            text="Cancel"
            onClick={() => {
              cancelled.current = true;
            }}
          />
        </div>
      ) : (
        <RecordedStepRows
          steps={steps}
          deleted={new Set(deleted)}
          onToggle={(i) => setDeleted(deleted.includes(i) ? deleted.filter((x) => x !== i) : [...deleted, i])}
          rowActions={(s, i) => {
            const t = s as Tagged;
            const runStart =
              t.reviewRun !== undefined && (steps[i - 1] as Tagged | undefined)?.reviewRun !== t.reviewRun;
            const constPairs = t.reviewConst !== undefined ? pairs.filter((p) => p.step === t.reviewConst) : [];
            return (
              <>
                {t.reviewCall !== undefined && (
                  <Button
                    variant={ButtonVariant.action}
                    text="Expand"
                    onClick={() => expand(t.reviewCall!)}
                    dataTestId="recorded-call-expand"
                  />
                )}
                {runStart && (
                  <Button
                    variant={ButtonVariant.action}
                    text="Collapse"
                    onClick={() => collapse(t.reviewRun!)}
                    dataTestId="recorded-call-collapse"
                  />
                )}
                {constPairs.length > 0 && !constPairs.every((p) => p.secret) && (
                  <Button
                    variant={ButtonVariant.action}
                    text={literal.has(t.reviewConst!) ? "Use constant" : "Use value"}
                    onClick={() => toggleConst(t.reviewConst!)}
                    dataTestId="recorded-const-toggle"
                  />
                )}
              </>
            );
          }}
        />
      )}
    </div>
  );
}
