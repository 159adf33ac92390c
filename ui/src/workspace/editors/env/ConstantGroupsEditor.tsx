// The groups of a constants file: the default group and one override group per set of environments.
import { memo, useCallback, useRef, useState } from "react";
import { type Constant, type ConstantGroup, emptyConstant } from "../../../core/constants";
import { Button, ButtonVariant, InfoTooltip, InlineConfirm, Text, useTheme } from "../../../kit";
import { ConstantsTable } from "./ConstantsTable";
import { EnvironmentTagPicker } from "./environments";

export const DEFAULT_GROUP_INFO =
  "default applies for all the environment that are not included in the other override settings";

export function ConstantGroupsEditor({
  constants,
  onUpdate,
  constantsType,
  isSecrets,
  valueSuggestions,
  readOnly,
}: {
  constants: ConstantGroup[];
  onUpdate: (groups: ConstantGroup[]) => void;
  constantsType?: string;
  isSecrets?: boolean;
  valueSuggestions?: { name: string; type: string }[];
  readOnly?: boolean;
}) {
  const palette = useTheme();
  const [confirming, setConfirming] = useState<number | undefined>(undefined);
  const set = (index: number, patch: Partial<ConstantGroup>) =>
    onUpdate(constants.map((g, i) => (i === index ? { ...g, ...patch } : g)));
  // Stable for the tables, over the latest groups: a commit in one table renders that table only.
  const latest = useRef({ constants, onUpdate });
  latest.current = { constants, onUpdate };
  const setConstantsAt = useCallback((index: number, list: Constant[]) => {
    const { constants: groups, onUpdate: update } = latest.current;
    update(groups.map((g, i) => (i === index ? { ...g, constants: list } : g)));
  }, []);
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 20 }} data-testid="constant-groups">
      {constants.map((group, i) => {
        const usedElsewhere = constants.filter((_, j) => j !== i).flatMap((g) => g.environments);
        return (
          <div
            key={i}
            data-testid="constant-group"
            style={{
              border: `1px solid ${palette.lineGrey}`,
              borderRadius: 8,
              padding: 12,
              background: palette.mainBg,
            }}
          >
            <div style={{ display: "flex", alignItems: "center", gap: 8, marginBottom: 10, minHeight: 32 }}>
              {group.isDefault ? (
                <>
                  <Text variant="mediumSemiBold">default</Text>
                  <InfoTooltip messages={[DEFAULT_GROUP_INFO]} />
                </>
              ) : (
                <>
                  <Text variant="smallSemiBold" style={{ whiteSpace: "nowrap" }}>
                    Override constants for:
                  </Text>
                  <div style={{ flex: 1, maxWidth: 520 }}>
                    <EnvironmentTagPicker
                      selected={group.environments}
                      usedElsewhere={usedElsewhere}
                      readOnly={readOnly}
                      onChange={(environments) => set(i, { environments })}
                    />
                  </div>
                  {!readOnly && (
                    <div style={{ position: "relative" }}>
                      <Button
                        variant={ButtonVariant.icon}
                        iconProps={{ name: "action-delete", size: 14 }}
                        tooltip="Delete table"
                        ariaLabel="Delete table"
                        onClick={() => setConfirming(i)}
                      />
                      {confirming === i && (
                        <InlineConfirm
                          message="Entire table will be removed!!"
                          actionLabel="Delete"
                          rightAlign
                          onConfirm={() => {
                            setConfirming(undefined);
                            onUpdate(constants.filter((_, j) => j !== i));
                          }}
                          onDismiss={() => setConfirming(undefined)}
                        />
                      )}
                    </div>
                  )}
                </>
              )}
            </div>
            <GroupTable
              index={i}
              constants={group.constants}
              constantsType={constantsType}
              isSecrets={isSecrets}
              readOnly={readOnly}
              valueSuggestions={valueSuggestions}
              setConstantsAt={setConstantsAt}
            />
          </div>
        );
      })}
      {!readOnly && (
        <div>
          <Button
            variant={ButtonVariant.secondary}
            text="Overide defaults"
            onClick={() =>
              onUpdate([
                ...constants,
                { environments: [], isDefault: false, constants: [emptyConstant(constantsType ?? "text")] },
              ])
            }
          />
        </div>
      )}
    </div>
  );
}

const GroupTable = memo(function GroupTable({
  index,
  constants,
  constantsType,
  isSecrets,
  readOnly,
  valueSuggestions,
  setConstantsAt,
}: {
  index: number;
  constants: Constant[];
  constantsType?: string;
  isSecrets?: boolean;
  readOnly?: boolean;
  valueSuggestions?: { name: string; type: string }[];
  setConstantsAt: (index: number, list: Constant[]) => void;
}) {
  return (
    <ConstantsTable
      constants={constants}
      type={constantsType}
      isSecrets={isSecrets}
      readOnly={readOnly}
      valueSuggestions={valueSuggestions}
      onUpdate={(list: Constant[]) => setConstantsAt(index, list)}
    />
  );
});
