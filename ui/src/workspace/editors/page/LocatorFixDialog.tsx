// The fixes a run reported: backups that worked and self-healed locators, fixed or ignored row by row.
import { useContext, useMemo, useState } from "react";
import {
  type BackupFix,
  type FallbackFix,
  type FixResult,
  type FixRow,
  type FixStatus,
  LocatorFixer,
  isPending,
  locatorFixTitle,
} from "../../../core/locatorFix";
import { FileWriteError, fileWriteErrorMessage } from "../../../core/projectFs";
import { Button, ButtonVariant, CodeColor, FontType, MessageBar, Text, useTheme } from "../../../kit";
import { ProjectContext, ProjectFsContext, RunContext } from "../../contexts";
import { DialogFrame } from "../../../kit/DialogFrame";

type Kind = "backup" | "fallback";

export function LocatorFixDialog({ onDismiss }: { onDismiss: () => void }) {
  const palette = useTheme();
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

  const setStatus = (kind: Kind, indexes: readonly number[], status: FixStatus) => {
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
  const itemOf = (kind: Kind, i: number): FixRow =>
    kind === "backup" ? { kind, row: backups[i] } : { kind, row: fallbacks[i] };

  const fixOne = async (kind: Kind, i: number) => {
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

  const grey = (status?: string) => (isPending({ status }) ? CodeColor.neutral : CodeColor.grey);
  const actions = (kind: Kind, i: number, status?: string) => (
    <div style={{ display: "flex", gap: 6, alignItems: "center" }}>
      {isPending({ status }) ? (
        <>
          <Button
            variant={ButtonVariant.secondary}
            text="Fix"
            disabled={fixingAll}
            onClick={() => void fixOne(kind, i)}
          />
          <Button
            variant={ButtonVariant.action}
            text="Ignore"
            disabled={fixingAll}
            onClick={() => setStatus(kind, [i], "ignored")}
          />
        </>
      ) : (
        <Text variant="small" codeVariant={CodeColor.grey}>
          {status === "fixed" ? "Fixed" : "Ignored"}
        </Text>
      )}
    </div>
  );
  const cellStyle = {
    padding: "6px 8px",
    borderBottom: `1px solid ${palette.lineGrey}`,
    verticalAlign: "top",
  } as const;
  const th = (label: string) => (
    <th style={{ ...cellStyle, textAlign: "left" }}>
      <Text variant="smallSemiBold">{label}</Text>
    </th>
  );

  return (
    <DialogFrame
      title={locatorFixTitle(backups.length, fallbacks.length)}
      onDismiss={onDismiss}
      width={980}
      testId="locator-fix-dialog"
    >
      <div style={{ display: "flex", flexDirection: "column", gap: 16 }}>
        {failure && (
          <div data-testid="locator-fix-failure">
            <MessageBar type="severeWarning">{failure}</MessageBar>
          </div>
        )}
        {backups.length > 0 && (
          <section data-testid="backups-used">
            <Text variant="largeSemilBold" block>
              Backups Used
            </Text>
            <Text variant="small" block>
              Main locators of below elements is not found in the page and one of the backup locators is found.
            </Text>
            <Text variant="small" block codeVariant={CodeColor.grey}>
              Fix button will replace the main locator with the working backup.
            </Text>
            <table style={{ width: "100%", borderCollapse: "collapse", marginTop: 6 }}>
              <thead>
                <tr>
                  {th("Element")}
                  {th("Working locator")}
                  {th("Actions")}
                </tr>
              </thead>
              <tbody>
                {backups.map((r, i) => (
                  <tr key={i} data-testid="backup-fix-row">
                    <td style={cellStyle}>
                      <Text variant="medium" codeVariant={grey(r.status)}>
                        {r.element}
                      </Text>
                    </td>
                    <td style={cellStyle}>
                      <Text
                        fontType={FontType.code}
                        codeVariant={grey(r.status)}
                      >{`${r.locatorType} :: ${r.locator}`}</Text>
                    </td>
                    <td style={cellStyle}>{actions("backup", i, r.status)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </section>
        )}
        {fallbacks.length > 0 && (
          <section data-testid="fallbacks-used">
            <Text variant="largeSemilBold" block>
              Auto-healed Elements
            </Text>
            <Text variant="small" block>
              Main locators and Backup locators of below elements is not found in the page and auto-heal is used.
            </Text>
            <Text variant="small" block codeVariant={CodeColor.grey}>
              Fix button will replace the main locator with the working locator.
            </Text>
            <table style={{ width: "100%", borderCollapse: "collapse", marginTop: 6 }}>
              <thead>
                <tr>
                  {th("Element")}
                  {th("Working locators")}
                  {th("Backup locators")}
                  {th("Actions")}
                </tr>
              </thead>
              <tbody>
                {fallbacks.map((r, i) => (
                  <tr key={i} data-testid="fallback-fix-row">
                    <td style={cellStyle}>
                      <Text variant="medium" codeVariant={grey(r.status)}>
                        {r.element}
                      </Text>
                    </td>
                    <td style={cellStyle}>
                      <Text fontType={FontType.code} codeVariant={grey(r.status)}>
                        {`${r.fallback.locatorType ?? ""} :: ${r.fallback.locator ?? ""}`}
                      </Text>
                    </td>
                    <td style={cellStyle}>
                      {(r.fallback.backupLocators ?? []).map((b, j) => (
                        <Text key={j} block fontType={FontType.code} codeVariant={grey(r.status)}>
                          {`${b.locatorType}: ${b.locator}`}
                        </Text>
                      ))}
                    </td>
                    <td style={cellStyle}>{actions("fallback", i, r.status)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </section>
        )}
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 10 }}>
          <Button variant={ButtonVariant.secondary} text="Close" onClick={onDismiss} />
          <Button
            variant={ButtonVariant.primary}
            text={fixingAll ? "Fixing..." : "Fix All"}
            disabled={pending.length === 0 || fixingAll}
            onClick={() => void fixAll()}
          />
        </div>
      </div>
    </DialogFrame>
  );
}
