// The editor of a Jira import configuration: site and credential, the field mapping, the JQL query,
// and the import of the issues found as web test cases into the project's `test` folder.
import { Modal } from "@fluentui/react";
import { useContext, useState } from "react";
import type { FileEntry } from "../../../core/fileTypes";
import {
  type JiraFieldRef,
  type JiraTestCase,
  fetchJiraFields,
  issuesToTestCases,
  mappedFieldKeys,
  mappingOf,
  searchJiraIssues,
} from "../../../core/jira";
import type { FileWriteError } from "../../../core/projectFs";
import { Button, CodeEditor, MessageBar, Spinner, SpinnerSize, Text, useTheme } from "../../../kit";
import { FileErrorContext, ProjectContext } from "../../contexts";
import { JiraImportDialog } from "./JiraImportDialog";
import { JiraFieldMapping, JiraSiteFields } from "./JiraImportFields";
import { http, siteOf, useJiraImportConfig } from "./useJiraImportConfig";

export interface JiraImportEditorProps {
  file: FileEntry;
  /** The project folder; the open project's when not given. */
  projectPath?: string;
  /** Failed writes of an import; the editor host's FileErrorContext when not given. */
  onWriteError?: (error: { errorCode: FileWriteError; path: string }) => void;
}

export function JiraImportEditor({ file, projectPath, onWriteError }: JiraImportEditorProps) {
  const palette = useTheme();
  const project = useContext(ProjectContext);
  const projectDir = projectPath ?? project.path;
  const { setFileError } = useContext(FileErrorContext);
  const reportWriteError =
    onWriteError ??
    ((e: { errorCode: FileWriteError; path: string }) => setFileError({ errorCode: e.errorCode, filePath: e.path }));
  const { load, config, writeError, setWriteError, update } = useJiraImportConfig(file.path);
  const [fields, setFields] = useState<JiraFieldRef[]>([]);
  const [fetchingFields, setFetchingFields] = useState(false);
  const [error, setError] = useState("");
  const [running, setRunning] = useState(false);
  const [found, setFound] = useState<JiraTestCase[] | undefined>(undefined);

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
      <JiraSiteFields config={config} update={update} />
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
          <JiraFieldMapping config={config} fields={fields} update={update} />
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

export default JiraImportEditor;
