// The suite editor's rows: a labelled row, and the folder, tag and hook filters.
import type { ReactNode } from "react";
import { joinPath, relativePath } from "../../../core/fileSystem";
import { FileType } from "../../../core/fileTypes";
import { type Suite, folderDisplayName, hooksFromSelection, hooksSelection } from "../../../core/suites";
import { Button, ButtonVariant, CodeColor, FontType, InfoTooltip, TagInput, Text } from "../../../kit";
import { FilePickerDialog } from "../data/pickers";

type Update = (change: Partial<Suite>) => void;

export const tagsOf = (names: readonly string[]) => names.map((n) => ({ key: n, name: n }));
export const namesOf = (tags: readonly { name: string }[]) => tags.map((t) => t.name);

export function Row({ label, info, children }: { label: string; info?: ReactNode; children: ReactNode }) {
  return (
    <div className="suite-row">
      <div className="suite-row-label">
        <Text variant="medium" fontType={FontType.code} codeVariant={CodeColor.grey}>
          {label}
        </Text>
        {info}
      </div>
      <div className="suite-row-body">{children}</div>
    </div>
  );
}

export const OneOf = () => (
  <Text variant="small" codeVariant={CodeColor.placeholder}>
    one of:
  </Text>
);

export function SuiteFoldersRow({
  suite,
  update,
  folders,
  onPick,
}: {
  suite: Suite;
  update: Update;
  folders: string[];
  onPick: () => void;
}) {
  return (
    <Row
      label="Folders:"
      info={<InfoTooltip messages={["Tests present in the selected folders and sub-folders will be included."]} />}
    >
      <OneOf />
      <div style={{ display: "flex", gap: 6, alignItems: "center" }}>
        <div style={{ flex: 1, minWidth: 0 }}>
          <TagInput
            tags={tagsOf(suite.testFolders ?? [])}
            suggestions={folders}
            usePickerOnly
            placeholder="Test folders to filter test cases"
            onTagsUpdated={(t) => update({ testFolders: [...new Set(namesOf(t))] })}
          />
        </div>
        <Button
          variant={ButtonVariant.icon}
          ariaLabel="Add folders"
          tooltip="Add folders"
          iconProps={{ name: "action-plus" }}
          onClick={onPick}
        />
      </div>
    </Row>
  );
}

export function SuiteTagsRow({ tagLists, update }: { tagLists: string[][]; update: Update }) {
  return (
    <Row label="Tags:">
      {tagLists.map((list, i) => (
        <div key={i} className="suite-tag-list">
          <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
            <Text variant="small" codeVariant={CodeColor.placeholder}>
              {i === 0 ? "one of:" : "and also contains"}
            </Text>
            <InfoTooltip
              messages={[
                i === 0
                  ? "A test case is filtered if it contains any one of the tags listed."
                  : "A test case is filtered if it contains at least one of the tags listed in each list",
              ]}
            />
          </div>
          <div style={{ display: "flex", gap: 6, alignItems: "center" }}>
            <div style={{ flex: 1, minWidth: 0 }}>
              <TagInput
                tags={tagsOf(list)}
                onTagsUpdated={(t) => update({ tags: tagLists.map((l, j) => (j === i ? namesOf(t) : l)) })}
              />
            </div>
            <Button
              variant={ButtonVariant.icon}
              ariaLabel="Remove filter"
              tooltip="Remove filter"
              iconProps={{ name: "action-delete" }}
              onClick={() => update({ tags: tagLists.filter((_, j) => j !== i) })}
            />
          </div>
        </div>
      ))}
      <Button
        variant={ButtonVariant.action}
        text="+ And also contains tags"
        onClick={() => update({ tags: [...tagLists, []] })}
      />
    </Row>
  );
}

export function SuiteHooksRow({ suite, update, hooks }: { suite: Suite; update: Update; hooks: string[] }) {
  const hookChoices = hooksSelection(suite.hooks);
  return (
    <Row
      label="Test hooks: "
      info={
        <InfoTooltip
          messages={[
            "all - All hooks are included",
            "none - No hooks are included (other than the hooks enabled for all tests)",
            "Hooks list - Selected hooks are included (including the the hooks enabled for all tests)",
            "(The hooks enabled for all tests will be included automatically. Can't be controlled from suite.)",
          ]}
        />
      }
    >
      <TagInput
        tags={tagsOf(hookChoices)}
        suggestions={["all", "none", ...hooks]}
        usePickerOnly
        placeholder="Input text to search for hooks"
        onTagsUpdated={(t) => update({ hooks: hooksFromSelection(hookChoices, namesOf(t)) })}
      />
    </Row>
  );
}

export function SuiteFolderPicker({
  suite,
  update,
  projectPath,
  onClose,
}: {
  suite: Suite;
  update: Update;
  projectPath: string;
  onClose: () => void;
}) {
  return (
    <FilePickerDialog
      label="Choose folders to filter tests"
      fileTypes={[FileType.DIR]}
      baseDirectory="test"
      onDismiss={onClose}
      onFileSelected={({ path }) => {
        onClose();
        const name = folderDisplayName(path, joinPath(projectPath, "test"));
        if (relativePath(path, joinPath(projectPath, "test")) !== null && !(suite.testFolders ?? []).includes(name))
          update({ testFolders: [...(suite.testFolders ?? []), name] });
      }}
    />
  );
}
