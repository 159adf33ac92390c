// The suite editor: which tests a suite selects (type, filters, additional tests, hooks) and its
// ordered groups.
import { type ReactNode, useEffect, useState } from "react";
import { joinPath, relativePath } from "../../../core/fileSystem";
import { AutomationTypeTable, type FileEntry, FileType, TestPriority } from "../../../core/fileTypes";
import { listOptionalHooks } from "../../../core/customFunctions";
import type { ProjectFs } from "../../../core/projectFs";
import {
  type Suite,
  changeSuiteType,
  folderDisplayName,
  hooksFromSelection,
  hooksSelection,
  readSuiteFile,
  saveSuite,
  suiteTypeSuffix,
} from "../../../core/suites";
import {
  Button,
  ButtonVariant,
  CodeColor,
  DescriptionEditor,
  Dropdown,
  FontType,
  InfoTooltip,
  Spinner,
  TagInput,
  Text,
  useTheme,
} from "../../../kit";
import { openUrl } from "../../../platform/opener";
import { useProject, useProjectFs } from "../../contexts";
import { slots } from "../../slots";
import { EditorReadError } from "../EditorReadError";
import { useFileEditor } from "../useFileEditor";
import { FilePickerDialog } from "../data/pickers";
import { SuiteTestsPanel } from "./SuiteTestsPanel";
import { allowedMobileOs, featureNames, testFolderNames, testNamesOfType } from "./services";
import "./suites.css";

const SUITE_HELP = "https://docs.kestrion.dev/suites";
const tagsOf = (names: readonly string[]) => names.map((n) => ({ key: n, name: n }));
const namesOf = (tags: readonly { name: string }[]) => tags.map((t) => t.name);

function Row({ label, info, children }: { label: string; info?: ReactNode; children: ReactNode }) {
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

const OneOf = () => (
  <Text variant="small" codeVariant={CodeColor.placeholder}>
    one of:
  </Text>
);

/** The project's automation types; a suite of another type is moved to the first. */
function typedSuite(suite: Suite, types: readonly string[]): Suite {
  const first = types[0] ?? "web";
  return suite.testType && types.includes(suite.testType) ? suite : { ...suite, testType: first };
}

export default function SuiteEditor({ file }: { file: FileEntry }) {
  const palette = useTheme();
  const project = useProject();
  const pfs = useProjectFs();
  const types = AutomationTypeTable.filter((t) => project.automationTypes.includes(t.key));
  const typeKeys = (types.length > 0 ? types : AutomationTypeTable).map((t) => t.key);
  const editor = useFileEditor<Suite>({
    file,
    read: async (p, f) => {
      const r = await readSuiteFile(p, f.path);
      return r.success ? { success: true, data: typedSuite(r.data, typeKeys) } : r;
    },
    write: (p, f, suite) => saveSuite(p, suite, f.path),
  });
  const suite = editor.content;
  const agent = project.mode === "agent";
  const testType = suite?.testType ?? "web";

  const [features, setFeatures] = useState<string[]>([]);
  const [folders, setFolders] = useState<string[]>([]);
  const [tests, setTests] = useState<string[]>([]);
  const [hooks, setHooks] = useState<string[]>([]);
  const [mobileOs, setMobileOs] = useState<string[]>(["android", "ios"]);
  const [pickFolders, setPickFolders] = useState(false);

  useEffect(() => {
    if (!pfs) return;
    void featureNames(pfs, project.path).then(setFeatures);
    void testFolderNames(pfs, project.path).then(setFolders);
    void allowedMobileOs(pfs, project.path).then(setMobileOs);
  }, [pfs, project.path]);
  useEffect(() => {
    if (!pfs) return;
    void testNamesOfType(pfs, project.path, testType).then(setTests);
    void listOptionalHooks(pfs.fs, project.path, testType).then(setHooks, () => setHooks([]));
  }, [pfs, project.path, testType]);

  if (editor.status === "error")
    return <EditorReadError error={editor.error ?? ""} onReload={editor.reload} path={file.path} />;
  if (!suite || !pfs) return <Spinner label="Loading..." />;

  const update = (change: Partial<Suite>) => void editor.change((s) => ({ ...s, ...change }));
  const tagLists = suite.tags && suite.tags.length > 0 ? suite.tags : [[]];
  const mobileSuite = testType === "mobile";
  const os = mobileSuite
    ? suite.mobileOs && mobileOs.includes(suite.mobileOs)
      ? suite.mobileOs
      : mobileOs[0]
    : undefined;
  const hookChoices = hooksSelection(suite.hooks);

  return (
    <div className="suite-editor" data-testid="suite-editor" style={{ color: palette.neutralPrimary }}>
      <div className="suite-header">
        <slots.RunButton
          showConfigAndRun
          suitePath={file.path}
          testType={testType}
          {...(mobileSuite && os ? { mobileOs: [os] } : {})}
        />
      </div>
      <DescriptionEditor
        description={suite.description ?? ""}
        optional
        onSaveDescription={(description) => update({ description })}
      />
      <Text variant="mediumSemiBold" block style={{ margin: "14px 0 6px" }}>
        Include tests matching:
      </Text>
      {!agent && (
        <Row label="Test type:">
          <Dropdown
            current={testType}
            width={180}
            optionValues={(types.length > 0 ? types : AutomationTypeTable).map((t) => ({ key: t.key, text: t.label }))}
            onOptionChange={(t) => void editor.change((s) => changeSuiteType(s, t))}
          />
        </Row>
      )}
      {mobileSuite && (
        <Row label="Implementation OS:">
          <Dropdown
            current={os}
            width={180}
            optionValues={mobileOs.map((o) => ({ key: o, text: o === "ios" ? "iOS" : "Android" }))}
            onOptionChange={(o) => update({ mobileOs: o })}
          />
        </Row>
      )}
      <Row
        label="Priority:"
        info={
          <InfoTooltip messages={["A test case is filtered if it is linked to any one of the priorities selected."]} />
        }
      >
        <OneOf />
        <TagInput
          tags={tagsOf(suite.priority ?? [])}
          suggestions={[...TestPriority]}
          usePickerOnly
          placeholder="Input text to search for priority"
          onTagsUpdated={(t) => update({ priority: namesOf(t) })}
        />
      </Row>
      <Row
        label="Features:"
        info={
          <InfoTooltip messages={["A test case is filtered if it is linked to any one of the features selected."]} />
        }
      >
        <OneOf />
        <TagInput
          tags={tagsOf(suite.features ?? [])}
          suggestions={features}
          usePickerOnly
          placeholder="Input text to search for feature"
          onTagsUpdated={(t) => update({ features: namesOf(t) })}
        />
      </Row>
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
            onClick={() => setPickFolders(true)}
          />
        </div>
      </Row>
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
      <Row
        label="Additional test cases to be included:"
        info={
          <InfoTooltip
            messages={["Add tests to be included in the suite, even if tests are not matching any filters."]}
            link={SUITE_HELP}
            onOpenLink={(u) => void openUrl(u)}
          />
        }
      >
        <TagInput
          tags={tagsOf(suite.additionalTests ?? [])}
          suggestions={tests.filter((t) => t.endsWith(suiteTypeSuffix(testType)))}
          usePickerOnly
          placeholder="Input text to search for test cases"
          onTagsUpdated={(t) => update({ additionalTests: namesOf(t) })}
        />
      </Row>
      {!agent && (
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
      )}
      <SuiteTestsPanel
        testSuite={suite}
        updateTestSuite={(change) => editor.change(change)}
        file={file}
        pfs={pfs as ProjectFs}
      />
      {pickFolders && (
        <FilePickerDialog
          label="Choose folders to filter tests"
          fileTypes={[FileType.DIR]}
          baseDirectory="test"
          onDismiss={() => setPickFolders(false)}
          onFileSelected={({ path }) => {
            setPickFolders(false);
            const name = folderDisplayName(path, joinPath(project.path, "test"));
            if (
              relativePath(path, joinPath(project.path, "test")) !== null &&
              !(suite.testFolders ?? []).includes(name)
            )
              update({ testFolders: [...(suite.testFolders ?? []), name] });
          }}
        />
      )}
      {editor.status === "ready" && editor.writing && <span data-testid="suite-writing" hidden />}
    </div>
  );
}
