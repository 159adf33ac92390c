// The fixes a run reported: backups that worked and self-healed locators, fixed or ignored row by row.
import type { ReactNode } from "react";
import { isPending, locatorFixTitle } from "../../../core/locatorFix";
import { Button, ButtonVariant, CodeColor, FontType, type KitPalette, MessageBar, Text, useTheme } from "../../../kit";
import { DialogFrame } from "../../../kit/DialogFrame";
import { type FixKind, useLocatorFixes } from "./useLocatorFixes";

const cellStyleOf = (palette: KitPalette) =>
  ({
    padding: "6px 8px",
    borderBottom: `1px solid ${palette.lineGrey}`,
    verticalAlign: "top",
  }) as const;

const grey = (status?: string) => (isPending({ status }) ? CodeColor.neutral : CodeColor.grey);

/** Fix and Ignore while a row is pending, then what became of it. */
function FixActions({
  status,
  disabled,
  onFix,
  onIgnore,
}: {
  status?: string;
  disabled: boolean;
  onFix: () => void;
  onIgnore: () => void;
}) {
  return (
    <div style={{ display: "flex", gap: 6, alignItems: "center" }}>
      {isPending({ status }) ? (
        <>
          <Button variant={ButtonVariant.secondary} text="Fix" disabled={disabled} onClick={onFix} />
          <Button variant={ButtonVariant.action} text="Ignore" disabled={disabled} onClick={onIgnore} />
        </>
      ) : (
        <Text variant="small" codeVariant={CodeColor.grey}>
          {status === "fixed" ? "Fixed" : "Ignored"}
        </Text>
      )}
    </div>
  );
}

/** The element a row fixes, greyed once it is fixed or ignored. */
function FixElementCell({ element, status }: { element: string; status?: string }) {
  return (
    <td style={cellStyleOf(useTheme())}>
      <Text variant="medium" codeVariant={grey(status)}>
        {element}
      </Text>
    </td>
  );
}

/** A kind of fix: its title, what it means, what Fix does, and its rows under their column titles. */
function FixSection({
  testId,
  title,
  text,
  hint,
  columns,
  children,
}: {
  testId: string;
  title: string;
  text: string;
  hint: string;
  columns: string[];
  children: ReactNode;
}) {
  const cellStyle = cellStyleOf(useTheme());
  return (
    <section data-testid={testId}>
      <Text variant="largeSemilBold" block>
        {title}
      </Text>
      <Text variant="small" block>
        {text}
      </Text>
      <Text variant="small" block codeVariant={CodeColor.grey}>
        {hint}
      </Text>
      <table style={{ width: "100%", borderCollapse: "collapse", marginTop: 6 }}>
        <thead>
          <tr>
            {columns.map((label) => (
              <th key={label} style={{ ...cellStyle, textAlign: "left" }}>
                <Text variant="smallSemiBold">{label}</Text>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>{children}</tbody>
      </table>
    </section>
  );
}

export function LocatorFixDialog({ onDismiss }: { onDismiss: () => void }) {
  const cellStyle = cellStyleOf(useTheme());
  const { backups, fallbacks, failure, fixingAll, pending, setStatus, fixOne, fixAll } = useLocatorFixes();
  const actions = (kind: FixKind, i: number, status?: string) => (
    <FixActions
      status={status}
      disabled={fixingAll}
      onFix={() => void fixOne(kind, i)}
      onIgnore={() => setStatus(kind, [i], "ignored")}
    />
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
          <FixSection
            testId="backups-used"
            title="Backups Used"
            text="Main locators of below elements is not found in the page and one of the backup locators is found."
            hint="Fix button will replace the main locator with the working backup."
            columns={["Element", "Working locator", "Actions"]}
          >
            {backups.map((r, i) => (
              <tr key={i} data-testid="backup-fix-row">
                <FixElementCell element={r.element} status={r.status} />
                <td style={cellStyle}>
                  <Text
                    fontType={FontType.code}
                    codeVariant={grey(r.status)}
                  >{`${r.locatorType} :: ${r.locator}`}</Text>
                </td>
                <td style={cellStyle}>{actions("backup", i, r.status)}</td>
              </tr>
            ))}
          </FixSection>
        )}
        {fallbacks.length > 0 && (
          <FixSection
            testId="fallbacks-used"
            title="Auto-healed Elements"
            text="Main locators and Backup locators of below elements is not found in the page and auto-heal is used."
            hint="Fix button will replace the main locator with the working locator."
            columns={["Element", "Working locators", "Backup locators", "Actions"]}
          >
            {fallbacks.map((r, i) => (
              <tr key={i} data-testid="fallback-fix-row">
                <FixElementCell element={r.element} status={r.status} />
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
          </FixSection>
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
