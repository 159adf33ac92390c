// The issues a Jira query found, as a list of test cases to import, then the import's outcome.
import { Modal } from "@fluentui/react";
import { useState } from "react";
import {
  type JiraImportOutcome,
  type JiraTestCase,
  importCountText,
  importJiraTestCases,
  importRow,
} from "../../../core/jira";
import { FileWriteError } from "../../../core/projectFs";
import { Button, ButtonVariant, CodeColor, MessageBar, Spinner, SpinnerSize, Text, useTheme } from "../../../kit";
import { useVirtualRows, virtualRowStyle } from "../../../kit/VirtualRows";
import { appStores } from "../../services";

const COLUMNS = ["ID", "URL", "SUMMARY", "PRIORITY", "PRECONDITION", "TESTSTEPS", "EXPECTED", "LABELS"] as const;
const KEYS = ["id", "url", "summary", "priority", "precondition", "teststeps", "expected", "labels"] as const;
const GRID = "110px 170px 1.3fr 70px 1fr 1.3fr 1fr 90px";

export function JiraImportDialog({
  testCases,
  projectDir,
  onClose,
  onWriteError,
}: {
  testCases: JiraTestCase[];
  projectDir: string;
  onClose: () => void;
  onWriteError?: (error: { errorCode: FileWriteError; path: string }) => void;
}) {
  const palette = useTheme();
  const [phase, setPhase] = useState<
    { kind: "list" } | { kind: "importing" } | { kind: "done"; outcome: JiraImportOutcome }
  >({ kind: "list" });
  const rows = testCases.map(importRow);
  // The modal mounts its content after the first render: the scroller arrives through state.
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const virtual = useVirtualRows({
    count: rows.length,
    scroller: () => scroller,
    rowHeight: 64,
    overscan: 8,
  });

  const run = async () => {
    setPhase({ kind: "importing" });
    const { pfs } = await appStores();
    const outcome = await importJiraTestCases(pfs, projectDir, testCases);
    if (outcome.failedPaths.length > 0)
      onWriteError?.({ errorCode: FileWriteError.UNKNOWN, path: outcome.failedPaths.join(", ") });
    setPhase({ kind: "done", outcome });
  };

  const cell = {
    padding: "6px 8px",
    whiteSpace: "pre-wrap" as const,
    overflowWrap: "anywhere" as const,
    overflow: "hidden",
    fontSize: 12,
    lineHeight: "16px",
    borderRight: `1px solid ${palette.lineGrey}`,
  };
  return (
    <Modal
      isOpen
      isBlocking
      onDismiss={onClose}
      styles={{ main: { width: 1040, maxWidth: "95vw", borderRadius: 12, background: palette.calloutBg } }}
    >
      <div
        data-testid="jira-import-dialog"
        style={{ padding: "18px 22px", display: "flex", flexDirection: "column", gap: 12 }}
      >
        <div style={{ display: "flex", justifyContent: "space-between", alignItems: "center" }}>
          <Text variant="h3">{importCountText(testCases.length)}</Text>
          <Button
            variant={ButtonVariant.icon2}
            tooltip="Close"
            ariaLabel="Close"
            iconProps={{ name: "action-close" }}
            onClick={onClose}
          />
        </div>
        {phase.kind === "done" ? (
          <div data-testid="jira-import-result" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
            {phase.outcome.failedPaths.length > 0 && (
              <MessageBar type="error">{`Error writing to file! ${phase.outcome.failedPaths.join(", ")}`}</MessageBar>
            )}
            {phase.outcome.notImported.length > 0 && (
              <MessageBar type="warning">{`Not imported (the key cannot name a file): ${phase.outcome.notImported.join(", ")}`}</MessageBar>
            )}
            <Text variant="large">{`${phase.outcome.imported} out of ${phase.outcome.total} Test Cases imported from Jira.`}</Text>
            <Text variant="medium" codeVariant={CodeColor.grey}>
              {"The JIRA ID is used to create the test case files. "}
            </Text>
            <Text variant="medium" codeVariant={CodeColor.grey}>
              {"Use command/ctrl + P, and search for a test case based on the JIRA ID. "}
            </Text>
            <Text variant="medium" codeVariant={CodeColor.grey}>
              If the same test case from JIRA is imported more than once, the same file will be updated with any new
              data from JIRA.
            </Text>
          </div>
        ) : (
          rows.length > 0 && (
            <div style={{ border: `1px solid ${palette.lineGrey}`, borderRadius: 6 }}>
              <div style={{ display: "grid", gridTemplateColumns: GRID, background: palette.inputBg, fontWeight: 600 }}>
                {COLUMNS.map((c) => (
                  <div key={c} style={{ ...cell, fontSize: 11 }}>
                    {c}
                  </div>
                ))}
              </div>
              <div ref={setScroller} style={{ maxHeight: 380, overflow: "auto" }}>
                <div style={{ height: virtual.getTotalSize(), position: "relative" }}>
                  {virtual.getVirtualItems().map((item) => (
                    <div
                      key={item.key}
                      data-testid="jira-import-row"
                      ref={virtual.measureElement}
                      data-index={item.index}
                      style={{
                        ...virtualRowStyle(item.start),
                        display: "grid",
                        gridTemplateColumns: GRID,
                        borderTop: `1px solid ${palette.lineGrey}`,
                      }}
                    >
                      {KEYS.map((k) => (
                        <div key={k} style={cell}>
                          {rows[item.index][k]}
                        </div>
                      ))}
                    </div>
                  ))}
                </div>
              </div>
            </div>
          )
        )}
        <div style={{ display: "flex", justifyContent: "flex-end", alignItems: "center", gap: 12 }}>
          {phase.kind === "importing" && (
            <Spinner
              size={SpinnerSize.small}
              label="On stand-by, Importing test cases from Jira."
              labelPosition="right"
            />
          )}
          {phase.kind !== "done" && (
            <Button
              text="Import Jira Test Cases"
              disabled={phase.kind === "importing" || rows.length === 0}
              onClick={() => void run()}
              dataTestId="jira-import-run"
            />
          )}
        </div>
      </div>
    </Modal>
  );
}
