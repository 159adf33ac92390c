// The tests a suite selects, its ordered groups and the CSV export.
import { IconButton } from "@fluentui/react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useVirtualRows, virtualRowStyle } from "../../../kit/VirtualRows";
import type { ChangeOutcome } from "../../../core/fileEditing";
import { joinPath, lastComponent } from "../../../core/fileSystem";
import { type FileEntry, FileType, extensionOf } from "../../../core/fileTypes";
import type { ProjectFs } from "../../../core/projectFs";
import {
  type Suite,
  type SuiteCsvTest,
  type SuiteGroup,
  addToGroup,
  checkboxDisabled,
  moveInGroup,
  newGroupNameError,
  pruneGroups,
  removeFromGroups,
  renameGroupError,
  selectionGroup,
  suiteCsvText,
  suiteTestKind,
  suiteTests,
} from "../../../core/suites";
import { readTestSummary } from "../../../core/testCase";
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
  useCommands,
  useTheme,
} from "../../../kit";
import { useFileOpen, useNotify, useProject } from "../../contexts";
import { DialogFrame } from "../../../kit/DialogFrame";
import { slots } from "../../slots";

const GROUP_INFO = [
  "Create an ordered group with the selected tests, the tests will be executed in the order they are arranged in the list.",
  "Rest of the tests outside groups will be executed in parallel in random order.",
];
const RECOMPUTE_MS = 1000;

type Item =
  | { kind: "group"; group: SuiteGroup; index: number }
  | { kind: "test"; name: string; n: number; groupIndex?: number; last?: boolean; first?: boolean };

/** A test's display name ("a > Login.web") as its file path. */
const testPathOf = (projectPath: string, name: string) =>
  joinPath(projectPath, "test", ...name.split(">").map((p) => p.trim())) + extensionOf(FileType.TEST_CASE);

const filterKey = (s: Suite) =>
  JSON.stringify([s.features, s.tags, s.additionalTests, s.hooks, s.testType, s.priority, s.testFolders, s.mobileOs]);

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
  const commands = useCommands();
  const notify = useNotify();
  const { onFileOpen } = useFileOpen();
  const [tests, setTests] = useState<string[] | undefined>(undefined);
  const [selected, setSelected] = useState<string[]>([]);
  const [dialog, setDialog] = useState<"create" | "add" | undefined>(undefined);
  const [refresh, setRefresh] = useState(0);
  const key = filterKey(testSuite);
  const suiteRef = useRef(testSuite);
  suiteRef.current = testSuite;
  const updateRef = useRef(updateTestSuite);
  updateRef.current = updateTestSuite;
  const first = useRef(true);
  const lastRefresh = useRef(refresh);

  useEffect(() => {
    let live = true;
    setTests(undefined);
    const run = async () => {
      const list = await suiteTests(pfs, suiteRef.current, project.path);
      if (!live) return;
      setTests(list);
      setSelected((sel) => sel.filter((t) => list.includes(t)));
      void updateRef.current((s) => {
        const groups = pruneGroups(s.groups ?? [], list);
        return groups ? { ...s, groups } : s;
      });
    };
    // At once on opening and on "Refresh"; a second after the last filter change otherwise.
    const delay = first.current || lastRefresh.current !== refresh ? 0 : RECOMPUTE_MS;
    first.current = false;
    lastRefresh.current = refresh;
    const timer = setTimeout(() => void run().catch(() => live && setTests([])), delay);
    return () => {
      live = false;
      clearTimeout(timer);
    };
    // Recomputed when a filter changes or on "Refresh".
  }, [key, refresh, pfs, project.path]);

  const groups = useMemo(() => testSuite.groups ?? [], [testSuite.groups]);
  const items = useMemo<Item[]>(() => {
    if (!tests) return [];
    const listed = new Set(tests);
    const out: Item[] = [];
    let n = 0;
    const grouped = new Set<string>();
    groups.forEach((group, index) => {
      const files = group.files.filter((f) => listed.has(f));
      if (files.length === 0) return;
      out.push({ kind: "group", group, index });
      files.forEach((name, i) => {
        grouped.add(name);
        out.push({ kind: "test", name, n: ++n, groupIndex: index, first: i === 0, last: i === files.length - 1 });
      });
    });
    for (const name of tests) if (!grouped.has(name)) out.push({ kind: "test", name, n: ++n });
    return out;
  }, [tests, groups]);

  const changeGroups = (next: SuiteGroup[]) => void updateTestSuite((s) => ({ ...s, groups: next }));
  const inOneGroup = selectionGroup(groups, selected);

  const openTest = (name: string) => {
    const kind = suiteTestKind(testSuite.testType);
    const path = testPathOf(project.path, name);
    onFileOpen({ name: lastComponent(path), path, type: kind });
  };

  const downloadCsv = async () => {
    const rows = await Promise.all(
      (tests ?? []).map(async (name): Promise<SuiteCsvTest | undefined> => {
        const r = await readTestSummary(pfs, testPathOf(project.path, name));
        if (!r.success) return undefined;
        const d = r.data;
        return {
          name,
          type: d.type,
          summary: d.summary,
          priority: d.priority,
          automated: d.automated,
          tags: d.tags,
          detailedSteps: d.detailedSteps,
        };
      }),
    );
    const saved = await commands.call("save_csv_file", {
      content: suiteCsvText(rows.filter((r): r is SuiteCsvTest => r !== undefined)),
      isSample: false,
    });
    notify(
      saved.success
        ? { type: "success", title: "Saved to Downloads folder" }
        : { type: "error", title: "Failed to export CSV" },
    );
  };

  const toggle = (name: string, on: boolean) =>
    setSelected((sel) => (on ? [...sel, name] : sel.filter((t) => t !== name)));

  return (
    <div className="suite-tests" data-testid="suite-tests">
      <div className="suite-tests-bar" style={{ borderBottom: `1px solid ${palette.lineGrey}` }}>
        <Text variant="mediumSemiBold">Tests filtered:</Text>
        <Button
          variant={ButtonVariant.icon}
          ariaLabel="Refresh"
          tooltip="Refresh"
          iconProps={{ name: "action-refresh" }}
          onClick={() => setRefresh((r) => r + 1)}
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
  items: Item[];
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
