// The backup locators of one element: reorder, edit, add and remove; saved on "Save".
import { useState } from "react";
import { keptLocator, locatorLimit } from "../../../core/formatLimits";
import { type BackupLocator, LocatorType } from "../../../core/page";
import {
  Button,
  ButtonVariant,
  Dropdown,
  FormattedTextInput,
  NOT_A_VALID_LOCATOR,
  Text,
  locatorIsValid,
  offeredLocatorTypes,
} from "../../../kit";
import { DialogFrame } from "../../../kit/DialogFrame";

export function BackupLocatorsDialog({
  backups,
  testType,
  readOnly,
  onSave,
  onDismiss,
}: {
  backups: readonly BackupLocator[];
  testType: string;
  readOnly?: boolean;
  onSave: (backups: BackupLocator[]) => void;
  onDismiss: () => void;
}) {
  const [rows, setRows] = useState<(BackupLocator & { key: number })[]>(() =>
    backups.map((b, i) => ({ ...b, key: i })),
  );
  const [nextKey, setNextKey] = useState(backups.length);
  const types = offeredLocatorTypes(testType);
  const update = (i: number, patch: Partial<BackupLocator>) =>
    setRows((r) => r.map((row, j) => (j === i ? { ...row, ...patch } : row)));
  const insert = (at: number) => {
    setRows((r) => [...r.slice(0, at), { locatorType: LocatorType.css, locator: "", key: nextKey }, ...r.slice(at)]);
    setNextKey((k) => k + 1);
  };
  const move = (i: number, by: number) =>
    setRows((r) => {
      const j = i + by;
      if (j < 0 || j >= r.length) return r;
      const next = [...r];
      [next[i], next[j]] = [next[j], next[i]];
      return next;
    });
  return (
    <DialogFrame title="Backup Locators" onDismiss={onDismiss} width={720} testId="backup-locators-dialog">
      <div style={{ display: "grid", gridTemplateColumns: "56px 150px 1fr 64px", gap: 6, alignItems: "center" }}>
        <span />
        <Text variant="smallSemiBold">Locator type</Text>
        <Text variant="smallSemiBold">Locator</Text>
        <span />
        {rows.map((row, i) => (
          <div key={row.key} data-testid="backup-row" style={{ display: "contents" }}>
            <div style={{ display: "flex" }}>
              {!readOnly && (
                <>
                  <Button
                    variant={ButtonVariant.icon2}
                    tooltip="Move up"
                    iconProps={{ name: "action-arrow-up" }}
                    onClick={() => move(i, -1)}
                  />
                  <Button
                    variant={ButtonVariant.icon2}
                    tooltip="Move down"
                    iconProps={{ name: "action-arrow-down" }}
                    onClick={() => move(i, 1)}
                  />
                </>
              )}
            </div>
            {readOnly ? (
              <Text variant="medium">{row.locatorType}</Text>
            ) : (
              <Dropdown
                current={row.locatorType}
                options={types}
                onOptionChange={(v) => update(i, { locatorType: v })}
              />
            )}
            <FormattedTextInput
              text={row.locator}
              readOnly={readOnly}
              editOnly={!readOnly}
              placeholder="Locator value"
              validateContent={(t) => t === "" || locatorIsValid(t, testType)}
              validationErrorMessage={NOT_A_VALID_LOCATOR}
              checkContent={(t) => locatorLimit(t, true)}
              keep={keptLocator}
              onUpdate={(t) => update(i, { locator: t })}
            />
            <div style={{ display: "flex" }}>
              {!readOnly && (
                <>
                  <Button
                    variant={ButtonVariant.icon2}
                    tooltip="Add locator above"
                    iconProps={{ name: "action-plus" }}
                    onClick={() => insert(i)}
                  />
                  <Button
                    variant={ButtonVariant.icon2}
                    tooltip="Delete locator"
                    iconProps={{ name: "action-delete" }}
                    onClick={() => setRows((r) => r.filter((_, j) => j !== i))}
                  />
                </>
              )}
            </div>
          </div>
        ))}
      </div>
      {!readOnly && (
        <div style={{ display: "flex", justifyContent: "space-between", marginTop: 12 }}>
          <Button variant={ButtonVariant.action2} text="+ Add Locator" onClick={() => insert(rows.length)} />
          <div style={{ display: "flex", gap: 10 }}>
            <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onDismiss} />
            <Button
              variant={ButtonVariant.primary}
              text="Save"
              onClick={() => {
                onSave(rows.map(({ locatorType, locator }) => ({ locatorType, locator })));
                onDismiss();
              }}
            />
          </div>
        </div>
      )}
    </DialogFrame>
  );
}
