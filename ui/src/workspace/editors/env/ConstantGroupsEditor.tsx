// The groups of a constants file: the default group and one override group per set of environments.
import { memo, useMemo, useRef, useState } from "react";
import { type Constant, type ConstantGroup, emptyConstant } from "../../../core/constants";
import { Button, ButtonVariant, InfoTooltip, InlineConfirm, Text, useTheme } from "../../../kit";
import { ConstantsTable } from "./ConstantsTable";
import { RowButton, rowControlColors } from "../../../kit/rowControls";
import { EnvironmentTagInput, useEnvironmentNames } from "./environments";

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
  // Read once here for every group's picker.
  const names = useEnvironmentNames();
  // Stable for the groups, over the latest groups: a commit in one group renders that group only.
  const latest = useRef({ constants, onUpdate });
  latest.current = { constants, onUpdate };
  const actions = useMemo<GroupActions>(
    () => ({
      setConstantsAt: (index, list) => {
        const { constants: groups, onUpdate: update } = latest.current;
        update(groups.map((g, i) => (i === index ? { ...g, constants: list } : g)));
      },
      setEnvironmentsAt: (index, environments) => {
        const { constants: groups, onUpdate: update } = latest.current;
        update(groups.map((g, i) => (i === index ? { ...g, environments } : g)));
      },
      removeAt: (index) => {
        const { constants: groups, onUpdate: update } = latest.current;
        update(groups.filter((_, j) => j !== index));
      },
    }),
    [],
  );
  return (
    <div
      style={{ display: "flex", flexDirection: "column", gap: 20, ...rowControlColors(palette) }}
      data-testid="constant-groups"
    >
      {constants.map((group, i) => (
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
          <GroupHeader
            index={i}
            isDefault={group.isDefault}
            environments={group.environments}
            usedElsewhere={usedElsewhereKey(constants, i)}
            names={names}
            readOnly={readOnly}
            actions={actions}
          />
          <GroupTable
            index={i}
            constants={group.constants}
            constantsType={constantsType}
            isSecrets={isSecrets}
            readOnly={readOnly}
            valueSuggestions={valueSuggestions}
            actions={actions}
          />
        </div>
      ))}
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

interface GroupActions {
  setConstantsAt: (index: number, list: Constant[]) => void;
  setEnvironmentsAt: (index: number, environments: string[]) => void;
  removeAt: (index: number) => void;
}

/** The environments of the other groups, as one text: equal texts leave a header as it is. */
const usedElsewhereKey = (groups: readonly ConstantGroup[], index: number) =>
  groups
    .filter((_, j) => j !== index)
    .flatMap((g) => g.environments)
    .join("\n");

const GroupHeader = memo(function GroupHeader({
  index,
  isDefault,
  environments,
  usedElsewhere,
  names,
  readOnly,
  actions,
}: {
  index: number;
  isDefault: boolean;
  environments: string[];
  usedElsewhere: string;
  names: string[];
  readOnly?: boolean;
  actions: GroupActions;
}) {
  const [confirming, setConfirming] = useState(false);
  const used = useMemo(() => (usedElsewhere === "" ? [] : usedElsewhere.split("\n")), [usedElsewhere]);
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 8, marginBottom: 10, minHeight: 32 }}>
      {isDefault ? (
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
            <EnvironmentTagInput
              selected={environments}
              usedElsewhere={used}
              names={names}
              readOnly={readOnly}
              onChange={(next) => actions.setEnvironmentsAt(index, next)}
            />
          </div>
          {!readOnly && (
            <div style={{ position: "relative" }}>
              <RowButton icon="action-delete" label="Delete table" onClick={() => setConfirming(true)} />
              {confirming && (
                <InlineConfirm
                  message="Entire table will be removed!!"
                  actionLabel="Delete"
                  rightAlign
                  onConfirm={() => {
                    setConfirming(false);
                    actions.removeAt(index);
                  }}
                  onDismiss={() => setConfirming(false)}
                />
              )}
            </div>
          )}
        </>
      )}
    </div>
  );
});

const GroupTable = memo(function GroupTable({
  index,
  constants,
  constantsType,
  isSecrets,
  readOnly,
  valueSuggestions,
  actions,
}: {
  index: number;
  constants: Constant[];
  constantsType?: string;
  isSecrets?: boolean;
  readOnly?: boolean;
  valueSuggestions?: { name: string; type: string }[];
  actions: GroupActions;
}) {
  return (
    <ConstantsTable
      constants={constants}
      type={constantsType}
      isSecrets={isSecrets}
      readOnly={readOnly}
      valueSuggestions={valueSuggestions}
      onUpdate={(list: Constant[]) => actions.setConstantsAt(index, list)}
    />
  );
});
