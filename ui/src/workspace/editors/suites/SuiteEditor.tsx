// The suite editor: which tests a suite selects (type, filters, additional tests, hooks) and its
// ordered groups.
import { useState } from "react";
import { AutomationTypeTable, type FileEntry, TestPriority } from "../../../core/fileTypes";
import type { ProjectFs } from "../../../core/projectFs";
import { type Suite, changeSuiteType, readSuiteFile, saveSuite, suiteTypeSuffix } from "../../../core/suites";
import { DescriptionEditor, Dropdown, InfoTooltip, Spinner, TagInput, Text, useTheme } from "../../../kit";
import { openUrl } from "../../../platform/opener";
import { useProject, useProjectFs } from "../../contexts";
import { slots } from "../../slots";
import { EditorReadError } from "../EditorReadError";
import { useFileEditor } from "../useFileEditor";
import { SuiteTestsPanel } from "./SuiteTestsPanel";
import {
  OneOf,
  Row,
  SuiteFolderPicker,
  SuiteFoldersRow,
  SuiteHooksRow,
  SuiteTagsRow,
  namesOf,
  tagsOf,
} from "./SuiteRows";
import { useSuiteChoices } from "./useSuiteChoices";
import "./suites.css";

const SUITE_HELP = "https://docs.kestrion.dev/suites";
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

  const { features, folders, tests, hooks, mobileOs } = useSuiteChoices(pfs, project.path, testType);
  const [pickFolders, setPickFolders] = useState(false);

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
      <SuiteFoldersRow suite={suite} update={update} folders={folders} onPick={() => setPickFolders(true)} />
      <SuiteTagsRow tagLists={tagLists} update={update} />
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
      {!agent && <SuiteHooksRow suite={suite} update={update} hooks={hooks} />}
      <SuiteTestsPanel
        testSuite={suite}
        updateTestSuite={(change) => editor.change(change)}
        file={file}
        pfs={pfs as ProjectFs}
      />
      {pickFolders && (
        <SuiteFolderPicker
          suite={suite}
          update={update}
          projectPath={project.path}
          onClose={() => setPickFolders(false)}
        />
      )}
      {editor.status === "ready" && editor.writing && <span data-testid="suite-writing" hidden />}
    </div>
  );
}
