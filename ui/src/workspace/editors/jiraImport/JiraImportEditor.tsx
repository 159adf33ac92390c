// The editor of a Jira import configuration: site and credential, the field mapping, the JQL query,
// and the import of the issues found as web test cases into the project's `test` folder.
import { Modal, TextField } from "@fluentui/react";
import { useVirtualRows, virtualRowStyle } from "../../../kit/VirtualRows";
import { useCallback, useContext, useEffect, useRef, useState } from "react";
import type { FileEntry } from "../../../core/fileTypes";
import {
  JIRA_PICKERS,
  type JiraFieldRef,
  type JiraHttp,
  type JiraImportConfig,
  type JiraImportOutcome,
  type JiraTestCase,
  fetchJiraFields,
  importCountText,
  importJiraTestCases,
  importRow,
  issuesToTestCases,
  mappedFieldKeys,
  mappingOf,
  parseJiraImportConfig,
  sameJiraConfig,
  searchJiraIssues,
  serializeJiraImportConfig,
} from "../../../core/jira";
import { FileWriteError } from "../../../core/projectFs";
import { HelpLink } from "../../../core/web/serviceConfig";
import {
  Button,
  ButtonVariant,
  CODE_FONT,
  CodeColor,
  CodeEditor,
  Dropdown,
  FontType,
  InfoTooltip,
  MessageBar,
  Spinner,
  SpinnerSize,
  Text,
  TextInput,
  useTheme,
} from "../../../kit";
import { fetchText } from "../../../platform/http";
import { commands } from "../../../platform/commands";
import { openUrl } from "../../../platform/opener";
import { FileErrorContext, ProjectContext } from "../../contexts";
import { appStores } from "../../services";

export interface JiraImportEditorProps {
  file: FileEntry;
  /** The project folder; the open project's when not given. */
  projectPath?: string;
  /** Failed writes of an import; the editor host's FileErrorContext when not given. */
  onWriteError?: (error: { errorCode: FileWriteError; path: string }) => void;
}

const http: JiraHttp = async (url, headers) => {
  const r = await fetchText(url, { method: "GET", headers });
  let data: unknown = r.data;
  if (r.status === 200) data = JSON.parse(r.data);
  return { status: r.status, data };
};
// The config reader and writer take rejecting functions: a failure ends the read or write.
const secretCall = (name: "decrypt_secret" | "encrypt_secret") => async (secret: string) => {
  const r = await commands.call(name, { secret });
  if (!r.success) throw new Error(r.error);
  return r.data;
};
const decrypt = secretCall("decrypt_secret");
const encrypt = secretCall("encrypt_secret");
const siteOf = (c: JiraImportConfig) => ({ endpoint: c.endpoint, email: c.email, apiToken: c.api_token });

type Load = { kind: "loading" } | { kind: "error"; error: string } | { kind: "ready" };

function Label({ text, tooltip }: { text: string; tooltip?: React.ReactNode }) {
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 6, minWidth: 190 }}>
      <Text variant="medium" fontType={FontType.code} codeVariant={CodeColor.grey}>
        {text}
      </Text>
      {tooltip}
    </div>
  );
}

export function JiraImportEditor({ file, projectPath, onWriteError }: JiraImportEditorProps) {
  const palette = useTheme();
  const project = useContext(ProjectContext);
  const projectDir = projectPath ?? project.path;
  const { setFileError } = useContext(FileErrorContext);
  const reportWriteError =
    onWriteError ??
    ((e: { errorCode: FileWriteError; path: string }) => setFileError({ errorCode: e.errorCode, filePath: e.path }));
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const [config, setConfig] = useState<JiraImportConfig | undefined>(undefined);
  const stored = useRef<JiraImportConfig | undefined>(undefined);
  const writes = useRef<Promise<unknown>>(Promise.resolve());
  const [writeError, setWriteError] = useState("");
  const [fields, setFields] = useState<JiraFieldRef[]>([]);
  const [fetchingFields, setFetchingFields] = useState(false);
  const [error, setError] = useState("");
  const [running, setRunning] = useState(false);
  const [found, setFound] = useState<JiraTestCase[] | undefined>(undefined);

  useEffect(() => {
    let live = true;
    (async () => {
      const { pfs } = await appStores();
      const read = await pfs.readKindText(file.path, true);
      const parsed = read.success ? await parseJiraImportConfig(read.data, decrypt) : read;
      if (!live) return;
      if (!parsed.success) {
        setLoad({ kind: "error", error: parsed.error });
        return;
      }
      stored.current = parsed.data;
      setConfig(parsed.data);
      setLoad({ kind: "ready" });
    })().catch((e) => live && setLoad({ kind: "error", error: String(e) }));
    return () => {
      live = false;
    };
  }, [file.path]);

  // Shown at once and written one after another; a failed write puts the stored value back.
  const shown = useRef<JiraImportConfig | undefined>(undefined);
  shown.current = config;
  const update = useCallback(
    (change: Partial<JiraImportConfig>) => {
      if (!shown.current) return;
      const next = { ...shown.current, ...change };
      shown.current = next;
      setConfig(next);
      writes.current = writes.current.then(async () => {
        const before = stored.current;
        if (!before || sameJiraConfig(next, before)) return;
        try {
          const { pfs } = await appStores();
          const written = await pfs.writeText(file.path, await serializeJiraImportConfig(next, encrypt));
          if (!written.success)
            throw new Error(
              `Error writing to file! Check if file ${file.path} is corrupt or being used by other process.`,
            );
          stored.current = next;
          setWriteError("");
        } catch (e) {
          setWriteError(e instanceof Error ? e.message : String(e));
          if (shown.current === next) {
            shown.current = stored.current;
            setConfig(stored.current);
          }
        }
      });
    },
    [file.path],
  );

  if (load.kind === "loading" || !config) {
    return (
      <div style={{ padding: 24 }}>
        {load.kind === "error" ? (
          <MessageBar type="error">{`The configuration cannot be read: ${load.error}`}</MessageBar>
        ) : (
          <Spinner label="Loading..." />
        )}
      </div>
    );
  }

  const credentialsTyped = config.endpoint !== "" && config.api_token !== "" && config.email !== "";

  const getFields = async () => {
    if (!credentialsTyped) return;
    setError("");
    setFetchingFields(true);
    const result = await fetchJiraFields(http, siteOf(config));
    setFetchingFields(false);
    if (!result.success) {
      console.error(result.error);
      setError("Error connecting to Jira");
      return;
    }
    setFields(result.data);
  };

  const execute = async () => {
    if (!credentialsTyped) {
      setError("Enter the Jira end point, API token and e-mail first.");
      return;
    }
    setError("");
    setRunning(true);
    const mapping = mappingOf(config);
    const result = await searchJiraIssues(http, siteOf(config), config.jql, mappedFieldKeys(mapping));
    setRunning(false);
    if (!result.success) {
      console.error(result.error);
      setError("Error connecting to Jira");
      return;
    }
    setFound(issuesToTestCases(result.data, mapping, config.endpoint));
  };

  const names = fields.map((f) => f.name);
  return (
    <div
      data-testid="jira-import-editor"
      style={{
        padding: "20px 28px",
        display: "flex",
        flexDirection: "column",
        gap: 14,
        maxWidth: 880,
        background: palette.mainBg,
        minHeight: "100%",
      }}
    >
      <Text variant="h3">Enter details to fetch data from Jira</Text>
      {writeError && (
        <MessageBar type="severeWarning" onDismiss={() => setWriteError("")}>
          {writeError}
        </MessageBar>
      )}
      <div style={{ display: "flex", alignItems: "center" }}>
        <Label
          text="Jira end point"
          tooltip={
            <InfoTooltip
              messages={["The end point is the site address taken from an issue's address (the part before browse/)."]}
            />
          }
        />
        <TextInput
          value={config.endpoint}
          onChange={(v) => update({ endpoint: v })}
          placeHolder="https://your-site.atlassian.net"
          width="100%"
        />
      </div>
      <div style={{ display: "flex", alignItems: "center" }}>
        <Label
          text="API Token"
          tooltip={
            <InfoTooltip
              messages={["Get the API token from your Atlassian account."]}
              link={HelpLink.JIRA_API_TOKEN || undefined}
              onOpenLink={(u) => void openUrl(u).catch(() => undefined)}
            />
          }
        />
        <TextField
          type="password"
          canRevealPassword
          value={config.api_token}
          onChange={(_, v) => update({ api_token: v ?? "" })}
          autoComplete="off"
          borderless
          ariaLabel="API Token"
          styles={{
            root: { width: "100%" },
            fieldGroup: { background: palette.inputBg, height: 28, borderRadius: 4 },
            field: { fontFamily: CODE_FONT, color: palette.neutralPrimary },
          }}
        />
      </div>
      <div style={{ display: "flex", alignItems: "center" }}>
        <Label
          text="Email Id"
          tooltip={
            <InfoTooltip
              messages={[
                "Enter the email id that has access to the Jira end point and was used to generate the API token. ",
              ]}
            />
          }
        />
        <TextInput
          value={config.email}
          onChange={(v) => update({ email: v })}
          placeHolder="name@company.com"
          width="100%"
        />
      </div>
      <div>
        <Button
          text="Get Issue Fields"
          onClick={() => void getFields()}
          dataTestId="jira-get-fields"
          disabled={fetchingFields}
        />
      </div>
      {error && (
        <div data-testid="jira-error">
          <MessageBar type="error" onDismiss={() => setError("")}>
            {error}
          </MessageBar>
        </div>
      )}
      {fetchingFields ? (
        <Spinner label="Fetching jira fields..." labelPosition="right" />
      ) : (
        <>
          <Text variant="large">{"Map JIRA fields to Kestrion's Test Case template"}</Text>
          <Text variant="small" codeVariant={CodeColor.grey}>
            {
              " The 'Get Issue Fields' button will help retrieve the fields from JIRA. You can select the fields and map it the Kestrion fields on the left."
            }
          </Text>
          {JIRA_PICKERS.map((picker) => (
            <div
              key={picker.member}
              data-testid={`jira-pick-${picker.member}`}
              style={{ display: "flex", alignItems: "center" }}
            >
              <Label text={picker.label} />
              <div
                style={{
                  flex: 1,
                  opacity: names.length === 0 ? 0.5 : 1,
                  pointerEvents: names.length === 0 ? "none" : undefined,
                }}
                aria-disabled={names.length === 0}
              >
                <Dropdown
                  current={config[picker.member].name || undefined}
                  options={
                    config[picker.member].name && !names.includes(config[picker.member].name)
                      ? [config[picker.member].name, ...names]
                      : names
                  }
                  placeholder="Pick a Jira field"
                  onOptionChange={(name) => {
                    const chosen = fields.find((f) => f.name === name);
                    if (chosen) update({ [picker.member]: chosen } as Partial<JiraImportConfig>);
                  }}
                />
              </div>
            </div>
          ))}
        </>
      )}
      <Text variant="large">JQL</Text>
      <div data-testid="jira-jql">
        <CodeEditor
          content={config.jql}
          language="jql"
          onChange={(v) => update({ jql: v })}
          styles={{ minHeight: 80 }}
        />
      </div>
      <div>
        <Button text="Execute Query" onClick={() => void execute()} disabled={running} dataTestId="jira-execute" />
      </div>
      <Modal
        isOpen={running}
        isBlocking
        styles={{ main: { borderRadius: 12, background: palette.calloutBg, padding: 28 } }}
      >
        <Spinner size={SpinnerSize.large} label="Please standby, fetching test cases to be imported from JIRA..." />
      </Modal>
      {found && (
        <JiraImportDialog
          testCases={found}
          projectDir={projectDir}
          onClose={() => setFound(undefined)}
          onWriteError={reportWriteError}
        />
      )}
    </div>
  );
}

const COLUMNS = ["ID", "URL", "SUMMARY", "PRIORITY", "PRECONDITION", "TESTSTEPS", "EXPECTED", "LABELS"] as const;
const KEYS = ["id", "url", "summary", "priority", "precondition", "teststeps", "expected", "labels"] as const;
const GRID = "110px 170px 1.3fr 70px 1fr 1.3fr 1fr 90px";

function JiraImportDialog({
  testCases,
  projectDir,
  onClose,
  onWriteError,
}: {
  testCases: JiraTestCase[];
  projectDir: string;
  onClose: () => void;
  onWriteError?: JiraImportEditorProps["onWriteError"];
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

export default JiraImportEditor;
