// The editor of a page or component: summary (and systems of mobile files), elements and functions.
import { keptLine } from "../../../core/formatLimits";
import { Pivot, PivotItem } from "@fluentui/react";
import { useCallback, useContext, useEffect, useMemo, useState } from "react";
import type { FileEntry } from "../../../core/fileTypes";
import {
  type Page,
  type PageElement,
  type PageFunction,
  pageTestTypeOf,
  parsePage,
  savePage,
} from "../../../core/page";
import { type ElementRename, allowedSystems, renameInFunctions } from "../../../core/pageElements";
import { PreferenceStore, setTabPreference, tabPreferenceOf } from "../../../core/preferences";
import { ProjectPreferenceKind, readProjectPreference } from "../../../core/project";
import type { ProjectFs, ReadResult } from "../../../core/projectFs";
import { ProjectStepLookup } from "../../../core/page";
import { DescriptionEditor, OsMultiSelect, Text } from "../../../kit";
import { ProjectContext, ProjectFsContext, UserPreferenceContext } from "../../contexts";
import { slots } from "../../slots";
import { EditorReadError } from "../EditorReadError";
import { useFileEditor } from "../useFileEditor";
import { ElementTable } from "./ElementTable";
import { PageEditorContext, pageEditorServices } from "./pageServices";

type PageTab = "elements" | "functions";

async function readPage(pfs: ProjectFs, projectDir: string, file: FileEntry): Promise<ReadResult<Page>> {
  // A file that exists but cannot be read is an error, never an empty page the next edit would write.
  const text = await pfs.readKindText(file.path);
  if (!text.success) return text;
  return {
    success: true,
    data: await parsePage(text.data, {
      testType: pageTestTypeOf(file.type),
      filePath: file.path,
      lookup: new ProjectStepLookup(pfs.fs, projectDir),
      breakpoints: new PreferenceStore(pfs),
    }),
  };
}

export function PageSummaryEditor({
  page,
  testType,
  projectOs,
  allowedOs,
  onSave,
}: {
  page: Page;
  testType: string;
  projectOs: string[];
  /** The systems the page serves now (its own, else the project's). */
  allowedOs: string[];
  onSave: (metaData: Page["metaData"]) => void;
}) {
  return (
    <div data-testid="page-summary" style={{ display: "flex", alignItems: "flex-end", gap: 24, marginBottom: 8 }}>
      <div style={{ flex: 1, maxWidth: 720 }}>
        <DescriptionEditor
          keep={keptLine}
          description={page.metaData.summary ?? ""}
          onSaveDescription={(summary) => onSave({ ...page.metaData, summary })}
        />
      </div>
      {testType === "mobile" && (
        <OsMultiSelect
          selected={allowedOs}
          allowedOs={projectOs}
          onUpdate={(mobileOs) => onSave({ ...page.metaData, mobileOs })}
        />
      )}
    </div>
  );
}

export default function PageEditor({ file }: { file: FileEntry }) {
  const pfs = useContext(ProjectFsContext);
  const project = useContext(ProjectContext);
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const testType = pageTestTypeOf(file.type);
  const projectDir = project.path;
  const [projectOs, setProjectOs] = useState<string[]>([]);

  const read = useCallback((p: ProjectFs, f: FileEntry) => readPage(p, projectDir, f), [projectDir]);
  const write = useCallback(
    (p: ProjectFs, f: FileEntry, page: Page) =>
      savePage({ pfs: p, projectDir, breakpoints: new PreferenceStore(p) }, page, f),
    [projectDir],
  );
  const ed = useFileEditor<Page>({ file, read, write });

  useEffect(() => {
    if (!pfs || testType !== "mobile") return;
    let live = true;
    void readProjectPreference(pfs, ProjectPreferenceKind.MOBILEAPP, projectDir).then((pref) => {
      if (live) setProjectOs(Array.isArray(pref.os) ? pref.os.filter((o): o is string => typeof o === "string") : []);
    });
    return () => {
      live = false;
    };
  }, [pfs, projectDir, testType]);

  const allowedOs = useMemo(
    () => allowedSystems(ed.content?.metaData.mobileOs, projectOs),
    [ed.content?.metaData.mobileOs, projectOs],
  );
  const services = useMemo(
    () => (pfs ? pageEditorServices(pfs, projectDir, file, testType, allowedOs) : undefined),
    [pfs, projectDir, file, testType, allowedOs],
  );

  const saved = tabPreferenceOf(userPreference, file.path);
  const [tab, setTab] = useState<PageTab>(saved === "functions" ? "functions" : "elements");
  const chooseTab = (next: PageTab) => {
    setTab(next);
    void updateUserPreference((latest) => {
      const record = { ...latest };
      setTabPreference(record, file.path, next);
      return record;
    }, false);
  };

  const saveElements = useCallback(
    (elements: PageElement[], rename?: ElementRename) =>
      ed.change((page) => ({
        ...page,
        elements,
        functions: rename
          ? renameInFunctions(page.functions, rename.oldName, rename.newName).functions
          : page.functions,
      })),
    [ed.change],
  );
  const saveFunctions = useCallback(
    // The list learns whether the write failed (a rename then leaves the callers alone).
    async (functions: PageFunction[]) => (await ed.change((page) => ({ ...page, functions }))) !== "failed",
    [ed.change],
  );

  if (ed.status === "loading") return <Text variant="medium">Loading...</Text>;
  if (ed.status === "error" || !ed.content)
    return <EditorReadError error={ed.error ?? ""} onReload={ed.reload} path={file.path} />;
  const page = ed.content;
  return (
    <PageEditorContext.Provider value={services}>
      <div data-testid="page-editor" style={{ display: "flex", flexDirection: "column", minHeight: 0 }}>
        <PageSummaryEditor
          key={`${page.metaData.summary ?? ""}|${(page.metaData.mobileOs ?? []).join(",")}`}
          page={page}
          testType={testType}
          projectOs={allowedSystems(undefined, projectOs)}
          allowedOs={allowedOs}
          onSave={(metaData) => void ed.change((p) => ({ ...p, metaData }))}
        />
        <Pivot
          selectedKey={tab}
          onLinkClick={(item) => item?.props.itemKey && chooseTab(item.props.itemKey as PageTab)}
          styles={{ root: { marginBottom: 8 } }}
        >
          <PivotItem itemKey="elements" headerText="Elements" />
          <PivotItem itemKey="functions" headerText="Functions" />
        </Pivot>
        {tab === "elements" ? (
          <ElementTable
            elements={page.elements}
            filePath={file.path}
            page={file}
            testType={testType}
            availableOs={allowedOs}
            onSave={saveElements}
          />
        ) : (
          <div data-testid="page-functions">
            <slots.FunctionListEditor
              functions={page.functions}
              filePath={file.path}
              onSave={saveFunctions}
              elements={page.elements}
              source="page"
              availableOs={testType === "mobile" ? allowedOs : undefined}
            />
          </div>
        )}
      </div>
    </PageEditorContext.Provider>
  );
}
