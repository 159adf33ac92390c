// The preview of a feature's tests: tabs by type, labels on the left, the chosen test on the
// right, the agent's test list on the web tab, and the CSV download.
import { useContext, useEffect, useMemo, useRef, useState } from "react";
import { type CsvTest, byLabel, testFolderOf, testsCsv } from "../../core/ai/generation";
import { AutomationTypeTable, type FileEntry, FileType } from "../../core/fileTypes";
import { lastComponent } from "../../core/fileSystem";
import type { ProjectFs } from "../../core/projectFs";
import { readTestSummary } from "../../core/testCase";
import { Button, ButtonVariant, Spinner, Text, useTheme } from "../../kit";
import { useVirtualRows, virtualRowStyle } from "../../kit/VirtualRows";
import { commands } from "../../platform/commands";
import { FileOpenContext, ProjectContext, useNotify, slots, DetailedStepsEditor } from "../../workspace";
import { DialogFrame } from "../../kit/DialogFrame";

export interface PreviewTest extends CsvTest {
  label: string;
  exists: boolean;
}

const labelOf = (path: string) => lastComponent(path).replace(/\.(web|api|mobile)\.tc\.vqmx$/, "");

/** The saved tests, read from their files. */
export async function readPreviewTests(pfs: ProjectFs, files: readonly string[]): Promise<PreviewTest[]> {
  const out: PreviewTest[] = [];
  for (const path of files) {
    const r = await readTestSummary(pfs, path);
    if (!r.success) continue;
    out.push({
      path,
      label: labelOf(path),
      type: r.data.type,
      summary: r.data.summary,
      priority: r.data.priority,
      automated: r.data.automated,
      tags: r.data.tags,
      detailedSteps: r.data.detailedSteps,
      exists: true,
    });
  }
  return out;
}

type TestsByType = Record<string, PreviewTest[]>;

function PreviewTabs({
  tabs,
  activeTab,
  byType,
  total,
  onTab,
  onDownload,
}: {
  tabs: typeof AutomationTypeTable;
  activeTab: string | undefined;
  byType: TestsByType;
  total: number;
  onTab: (key: string) => void;
  onDownload: () => void;
}) {
  const palette = useTheme();
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 4, borderBottom: `1px solid ${palette.lineGrey}` }}>
      {tabs.map((t) => (
        <button
          key={t.key}
          type="button"
          role="tab"
          aria-selected={t.key === activeTab}
          onClick={() => onTab(t.key)}
          style={{
            border: "none",
            borderBottom: `2px solid ${t.key === activeTab ? palette.themePrimary : "transparent"}`,
            background: "transparent",
            color: "inherit",
            padding: "8px 12px",
            cursor: "pointer",
            font: "inherit",
            fontWeight: t.key === activeTab ? 600 : 400,
          }}
        >{`${t.label} (${byType[t.key].length})`}</button>
      ))}
      <div style={{ flex: 1 }} />
      <Button
        variant={ButtonVariant.action}
        text="Download CSV"
        iconProps={{ name: "action-arrow-down", size: 14 }}
        disabled={total === 0}
        onClick={onDownload}
        dataTestId="download-csv"
      />
    </div>
  );
}

function PreviewLabels({
  shown,
  test,
  onSelect,
}: {
  shown: PreviewTest[];
  test: PreviewTest | undefined;
  onSelect: (index: number) => void;
}) {
  const palette = useTheme();
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualRows({
    count: shown.length,
    scroller,
    rowHeight: 32,
    overscan: 10,
  });
  return (
    <div ref={scroller} style={{ width: 300, overflowY: "auto", borderRight: `1px solid ${palette.lineGrey}` }}>
      <div style={{ height: virtual.getTotalSize(), position: "relative" }}>
        {virtual.getVirtualItems().map((row) => {
          const t = shown[row.index];
          const on = t === test;
          return (
            <div
              key={row.key}
              data-testid="preview-label"
              role="option"
              aria-selected={on}
              onClick={() => onSelect(row.index)}
              style={{
                ...virtualRowStyle(row.start),
                right: 6,
                height: 32,
                display: "flex",
                alignItems: "center",
                padding: "0 8px",
                borderRadius: 6,
                cursor: "pointer",
                background: on ? palette.inputBg : undefined,
                overflow: "hidden",
                whiteSpace: "nowrap",
                textOverflow: "ellipsis",
              }}
            >
              <Text nowrap>{t.label}</Text>
            </div>
          );
        })}
      </div>
    </div>
  );
}

function PreviewTestDetails({ test, onOpen }: { test: PreviewTest; onOpen: () => void }) {
  return (
    <>
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <Text variant="largeSemilBold" style={{ flex: 1 }}>
          {test.label}
        </Text>
        {test.exists && <Button variant={ButtonVariant.secondary} text="Open Test Case" onClick={onOpen} />}
      </div>
      <Field label="Summary:" value={test.summary ?? ""} />
      <Field
        label="Priority:"
        value={test.priority !== undefined && test.priority !== "" ? `P${String(test.priority)}` : ""}
      />
      <Field label="Tags:" value={(test.tags ?? []).join(", ")} />
      <DetailedStepsEditor detailedSteps={[...test.detailedSteps]} onSave={() => undefined} readOnly />
    </>
  );
}

export function GeneratedTestsPreview({
  tests,
  heading,
  generating,
  featureFile,
  onDismiss,
}: {
  /** The tests, or a promise of them while they are read. */
  tests: PreviewTest[] | Promise<PreviewTest[]>;
  heading?: string;
  generating?: boolean;
  featureFile: FileEntry;
  onDismiss: () => void;
}) {
  const project = useContext(ProjectContext);
  const { onFileOpen } = useContext(FileOpenContext);
  const notify = useNotify();
  const [list, setList] = useState<PreviewTest[] | undefined>(Array.isArray(tests) ? tests : undefined);
  useEffect(() => {
    if (Array.isArray(tests)) setList(tests);
    else void tests.then(setList);
  }, [tests]);
  const automated = project.automationTypes as readonly string[];
  const byType = useMemo(() => {
    const out: TestsByType = {};
    for (const t of list ?? []) if (automated.includes(t.type)) (out[t.type] ??= []).push(t);
    for (const k of Object.keys(out)) out[k] = byLabel(out[k]);
    return out;
  }, [list, automated]);
  const tabs = AutomationTypeTable.filter((t) => (byType[t.key]?.length ?? 0) > 0);
  const [tab, setTab] = useState<string | undefined>(undefined);
  const activeTab = tab && byType[tab] ? tab : tabs[0]?.key;
  const shown = activeTab ? byType[activeTab] : [];
  const [selected, setSelected] = useState(0);
  const test = shown[Math.min(selected, shown.length - 1)];
  const total = Object.values(byType).reduce((n, l) => n + l.length, 0);

  const download = async () => {
    const csv = testsCsv(byType, automated, testFolderOf(project.path));
    const r = await commands.call("save_csv_file", { content: csv, isSample: false });
    notify(
      r.success
        ? { type: "success", title: "Saved to Downloads folder" }
        : { type: "error", title: "Failed to downloaded CSV" },
    );
  };
  const openTest = (t: PreviewTest) => {
    onFileOpen({ name: lastComponent(t.path), path: t.path, type: fileTypeOf(t.type) });
    onDismiss();
  };

  return (
    <DialogFrame
      title={generating ? "Generating test cases..." : (heading ?? `${total} test Cases are generated by AI`)}
      onDismiss={onDismiss}
      width="80vw"
      height="80vh"
      testId="tests-preview"
    >
      {!list ? (
        <div style={{ flex: 1, display: "flex", alignItems: "center", justifyContent: "center" }}>
          <Spinner label="Loading..." />
        </div>
      ) : (
        <div style={{ flex: 1, display: "flex", flexDirection: "column", minHeight: 0, padding: "0 18px" }}>
          <PreviewTabs
            tabs={tabs}
            activeTab={activeTab}
            byType={byType}
            total={total}
            onTab={(key) => {
              setTab(key);
              setSelected(0);
            }}
            onDownload={() => void download()}
          />
          <div style={{ flex: 1, display: "flex", minHeight: 0, gap: 12, paddingTop: 8 }}>
            <PreviewLabels shown={shown} test={test} onSelect={setSelected} />
            <div style={{ flex: 1, overflowY: "auto", display: "flex", flexDirection: "column", gap: 8, minWidth: 0 }}>
              {test && <PreviewTestDetails test={test} onOpen={() => openTest(test)} />}
              {activeTab === "web" && project.mode !== "agent" && (
                <slots.AiTestsList
                  file={featureFile}
                  filepaths={(byType.web ?? []).filter((t) => t.exists).map((t) => t.path)}
                  source="preview"
                />
              )}
            </div>
          </div>
        </div>
      )}
      <div style={{ display: "flex", justifyContent: "flex-end", padding: "10px 18px 14px" }}>
        <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onDismiss} />
      </div>
    </DialogFrame>
  );
}

const fileTypeOf = (type: string) =>
  type === "api" ? FileType.API_TEST_CASE : type === "mobile" ? FileType.MOBILE_TEST_CASE : FileType.WEB_TEST_CASE;

function Field({ label, value }: { label: string; value: string }) {
  return (
    <div style={{ display: "flex", gap: 6 }}>
      <Text variant="mediumSemiBold">{label}</Text>
      <Text>{value}</Text>
    </div>
  );
}
