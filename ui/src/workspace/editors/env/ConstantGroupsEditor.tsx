// The groups of a constants file: the default group and one override group per set of environments.
import { useState } from "react";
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
            <ConstantsTable
              constants={group.constants}
              type={constantsType}
              isSecrets={isSecrets}
              readOnly={readOnly}
              valueSuggestions={valueSuggestions}
              onUpdate={(list: Constant[]) => set(i, { constants: list })}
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
