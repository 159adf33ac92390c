// The tests a suite selects, its ordered groups and the CSV export.
import { IconButton } from "@fluentui/react";
import { useRef, useState } from "react";
import { useVirtualRows, virtualRowStyle } from "../../../kit/VirtualRows";
import type { ChangeOutcome } from "../../../core/fileEditing";
import { lastComponent } from "../../../core/fileSystem";
import type { FileEntry } from "../../../core/fileTypes";
import type { ProjectFs } from "../../../core/projectFs";
import {
  type Suite,
  type SuiteGroup,
  type SuiteListItem,
  addToGroup,
  checkboxDisabled,
  moveInGroup,
  newGroupNameError,
  removeFromGroups,
  renameGroupError,
  selectionGroup,
  suiteTestKind,
} from "../../../core/suites";
import {
  Button,
  ButtonVariant,
  Checkbox,
  CodeColor,
  Dropdown,
  InfoTooltip,
  Link,
  Spinner,
  Text,
  TextInput,
  useTheme,
} from "../../../kit";
import { useFileOpen, useProject } from "../../contexts";
import { DialogFrame } from "../../../kit/DialogFrame";
import { slots } from "../../slots";
import { testPathOf, useSuiteTests } from "./useSuiteTests";

const GROUP_INFO = [
  "Create an ordered group with the selected tests, the tests will be executed in the order they are arranged in the list.",
  "Rest of the tests outside groups will be executed in parallel in random order.",
];

export function SuiteTestsPanel({
  testSuite,
  updateTestSuite,
  file,
  pfs,
}: {
  testSuite: Suite;
  updateTestSuite: (change: (s: Suite) => Suite) => Promise<ChangeOutcome>;
  file: FileEntry;
  pfs: ProjectFs;
}) {
  const palette = useTheme();
  const project = useProject();
  const { onFileOpen } = useFileOpen();
  const [dialog, setDialog] = useState<"create" | "add" | undefined>(undefined);
  const { tests, selected, setSelected, refresh, groups, items, downloadCsv, toggle } = useSuiteTests(
    testSuite,
    updateTestSuite,
    pfs,
  );

  const changeGroups = (next: SuiteGroup[]) => void updateTestSuite((s) => ({ ...s, groups: next }));
  const inOneGroup = selectionGroup(groups, selected);

  const openTest = (name: string) => {
    const kind = suiteTestKind(testSuite.testType);
    const path = testPathOf(project.path, name);
    onFileOpen({ name: lastComponent(path), path, type: kind });
  };

  return (
    <div className="suite-tests" data-testid="suite-tests">
      <div className="suite-tests-bar" style={{ borderBottom: `1px solid ${palette.lineGrey}` }}>
        <Text variant="mediumSemiBold">Tests filtered:</Text>
        <Button
          variant={ButtonVariant.icon}
          ariaLabel="Refresh"
          tooltip="Refresh"
          iconProps={{ name: "action-refresh" }}
          onClick={refresh}
        />
        {tests && tests.length > 0 && (
          <IconButton
            ariaLabel="Download"
            title="Download"
            iconProps={{ iconName: "action-arrow-down" }}
            menuProps={{ items: [{ key: "csv", text: "Download CSV", onClick: () => void downloadCsv() }] }}
            onRenderMenuIcon={() => null}
            data-testid="suite-download"
          />
        )}
        <div style={{ flex: 1 }} />
        {selected.length > 0 && inOneGroup && (
          <Button
            variant={ButtonVariant.secondary}
            text="Remove from group"
            onClick={() => {
              changeGroups(removeFromGroups(groups, selected));
              setSelected([]);
            }}
          />
        )}
        {!inOneGroup && (
          <>
            <Button
              variant={ButtonVariant.secondary}
              text="Create Ordered Group"
              disabled={selected.length === 0}
              onClick={() => setDialog("create")}
            />
            {groups.length > 0 && (
              <Button
                variant={ButtonVariant.secondary}
                text="Add to Group"
                disabled={selected.length === 0}
                onClick={() => setDialog("add")}
              />
            )}
            <InfoTooltip messages={GROUP_INFO} />
          </>
        )}
      </div>
      {testSuite.testType === "web" && project.mode !== "agent" && tests && (
        <slots.AiTestsList file={file} filepaths={tests.map((n) => testPathOf(project.path, n))} source="editor" />
      )}
      {!tests ? (
        <div style={{ padding: 12 }}>
          <Spinner label="Loading..." />
        </div>
      ) : (
        <SuiteTestList
          items={items}
          groups={groups}
          selected={selected}
          onToggle={toggle}
          onOpen={openTest}
          onGroupsChange={changeGroups}
        />
      )}
      {dialog === "create" && (
        <CreateGroupDialog
          groups={groups}
          onDismiss={() => setDialog(undefined)}
          onCreate={(name) => {
            changeGroups(addToGroup(groups, name, selected));
            setSelected([]);
            setDialog(undefined);
          }}
        />
      )}
      {dialog === "add" && (
        <AddToGroupDialog
          groups={groups}
          onDismiss={() => setDialog(undefined)}
          onAdd={(name) => {
            changeGroups(addToGroup(groups, name, selected));
            setSelected([]);
            setDialog(undefined);
          }}
        />
      )}
    </div>
  );
}

function SuiteTestList({
  items,
  groups,
  selected,
  onToggle,
  onOpen,
  onGroupsChange,
}: {
  items: SuiteListItem[];
  groups: SuiteGroup[];
  selected: string[];
  onToggle: (name: string, on: boolean) => void;
  onOpen: (name: string) => void;
  onGroupsChange: (groups: SuiteGroup[]) => void;
}) {
  const palette = useTheme();
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualRows({
    count: items.length,
    scroller,
    rowHeight: (i) => (items[i].kind === "group" ? 40 : 30),
    overscan: 12,
  });
  if (items.length === 0)
    return (
      <div style={{ padding: 12 }}>
        <Text variant="medium" codeVariant={CodeColor.placeholder}>
          No matching tests for the selected filters!!
        </Text>
      </div>
    );
  return (
    <div ref={scroller} className="suite-test-list" data-testid="suite-test-list">
      <div style={{ height: virtual.getTotalSize(), position: "relative" }}>
        {virtual.getVirtualItems().map((v) => {
          const item = items[v.index];
          return (
            <div key={v.key} data-index={v.index} ref={virtual.measureElement} style={virtualRowStyle(v.start)}>
              {item.kind === "group" ? (
                <GroupHeader group={item.group} index={item.index} groups={groups} onGroupsChange={onGroupsChange} />
              ) : (
                <div
                  className={`suite-test-row${selected.includes(item.name) ? " checked" : ""}${item.groupIndex !== undefined ? " grouped" : ""}`}
                  data-testid="suite-test-row"
                  style={{
                    borderLeft: item.groupIndex !== undefined ? `2px solid ${palette.themePrimary}` : undefined,
                  }}
                >
                  <span className="suite-check">
                    <Checkbox
                      checked={selected.includes(item.name)}
                      disabled={checkboxDisabled(groups, selected, item.name)}
                      onChange={(on) => onToggle(item.name, on)}
                      ariaLabel={`Select ${item.name}`}
                    />
                  </span>
                  {item.groupIndex !== undefined && (
                    <span className="suite-move">
                      <Button
                        variant={ButtonVariant.icon}
                        ariaLabel="Move Up"
                        tooltip="Move Up"
                        disabled={item.first}
                        iconProps={{ name: "action-arrow-up", size: 12 }}
                        onClick={() => onGroupsChange(moveInGroup(groups, item.groupIndex ?? 0, item.name, -1))}
                      />
                      <Button
                        variant={ButtonVariant.icon}
                        ariaLabel="Move Down"
                        tooltip="Move Down"
                        disabled={item.last}
                        iconProps={{ name: "action-arrow-down", size: 12 }}
                        onClick={() => onGroupsChange(moveInGroup(groups, item.groupIndex ?? 0, item.name, 1))}
                      />
                    </span>
                  )}
                  <Text variant="medium" codeVariant={CodeColor.grey}>{`${item.n}.`}</Text>
                  <Link onClick={() => onOpen(item.name)}>{item.name}</Link>
                </div>
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
}

function GroupHeader({
  group,
  index,
  groups,
  onGroupsChange,
}: {
  group: SuiteGroup;
  index: number;
  groups: SuiteGroup[];
  onGroupsChange: (groups: SuiteGroup[]) => void;
}) {
  const [editing, setEditing] = useState<string | undefined>(undefined);
  const error = editing === undefined ? undefined : renameGroupError(editing, groups, index);
  return (
    <div className="suite-group-header" data-testid="suite-group">
      {editing === undefined ? (
        <>
          <Text variant="mediumSemiBold">{group.name.toUpperCase()}</Text>
          <InfoTooltip messages={GROUP_INFO} />
          <Button
            variant={ButtonVariant.icon}
            ariaLabel="Rename group"
            tooltip="Rename group"
            iconProps={{ name: "action-code", size: 12 }}
            onClick={() => setEditing(group.name)}
          />
          <Button
            variant={ButtonVariant.icon}
            ariaLabel="Delete group"
            tooltip="Delete group"
            iconProps={{ name: "action-delete", size: 12 }}
            onClick={() => onGroupsChange(groups.filter((_, i) => i !== index))}
          />
        </>
      ) : (
        <div style={{ width: 280 }}>
          <TextInput
            value={editing}
            autoFocus
            onChange={setEditing}
            error={error}
            onKeyDown={(e) => {
              if (e.key === "Escape") setEditing(undefined);
              if (e.key === "Enter" && !error) {
                onGroupsChange(groups.map((g, i) => (i === index ? { ...g, name: editing } : g)));
                setEditing(undefined);
              }
            }}
          />
        </div>
      )}
    </div>
  );
}

function CreateGroupDialog({
  groups,
  onDismiss,
  onCreate,
}: {
  groups: SuiteGroup[];
  onDismiss: () => void;
  onCreate: (name: string) => void;
}) {
  const [name, setName] = useState("");
  const [touched, setTouched] = useState(false);
  const error = newGroupNameError(name, groups);
  return (
    <DialogFrame title="Create Ordered Group" onDismiss={onDismiss} width={420} testId="create-group-dialog">
      <div style={{ display: "flex", flexDirection: "column", gap: 12, minWidth: 360 }}>
        <Text variant="smallSemiBold">Group Name</Text>
        <TextInput
          value={name}
          autoFocus
          onChange={(v) => (setName(v), setTouched(true))}
          error={touched ? error : undefined}
          onKeyDown={(e) => e.key === "Enter" && !error && onCreate(name)}
        />
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onDismiss} />
          <Button text="Create" disabled={name.trim() === "" || error !== undefined} onClick={() => onCreate(name)} />
        </div>
      </div>
    </DialogFrame>
  );
}

function AddToGroupDialog({
  groups,
  onDismiss,
  onAdd,
}: {
  groups: SuiteGroup[];
  onDismiss: () => void;
  onAdd: (name: string) => void;
}) {
  const [name, setName] = useState<string | undefined>(undefined);
  return (
    <DialogFrame title="Add to Existing Group" onDismiss={onDismiss} width={420} testId="add-group-dialog">
      <div style={{ display: "flex", flexDirection: "column", gap: 12, minWidth: 360 }}>
        <Text variant="smallSemiBold">Select Group</Text>
        <Dropdown
          current={name}
          placeholder="Choose a group"
          options={groups.map((g) => g.name)}
          onOptionChange={setName}
        />
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onDismiss} />
          <Button text="Add" disabled={name === undefined} onClick={() => name && onAdd(name)} />
        </div>
      </div>
    </DialogFrame>
  );
}
