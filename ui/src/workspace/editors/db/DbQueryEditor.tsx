// A saved database query: its connection, variables, SQL and the columns of its last execution.
import { useEffect, useState } from "react";
import {
  DB_CONFIG_DIR,
  type DbQuery,
  type DbQueryParam,
  connectionFileId,
  connectionPathOf,
  dbDisplayName,
  executeQuery,
  queryHint,
  readDbConnections,
  readDbQuery,
  writeDbQuery,
} from "../../../core/dbConfig";
import { joinPath, lastComponent } from "../../../core/fileSystem";
import { type FileEntry, FileType, extensionOf } from "../../../core/fileTypes";
import { validateName } from "../../../core/nameCheck";
import {
  Button,
  ButtonVariant,
  CodeColor,
  CodeEditor,
  Dropdown,
  Spinner,
  Text,
  TextInput,
  useTheme,
  useChangeEffect,
} from "../../../kit";
import { useProject, useProjectFs } from "../../contexts";
import { slots } from "../../slots";
import { EditorReadError } from "../EditorReadError";
import { useFileEditor } from "../useFileEditor";
import "./db.css";

export default function DbQueryEditor({ file }: { file: FileEntry }) {
  const palette = useTheme();
  const pfs = useProjectFs();
  const project = useProject();
  const editor = useFileEditor<DbQuery>({
    file,
    read: (p, f) => readDbQuery(p, f.path),
    write: (p, f, q) => writeDbQuery(p, q, f.path),
  });
  const [configs, setConfigs] = useState<string[]>([]);
  const [kind, setKind] = useState<string | undefined>(undefined);
  const [running, setRunning] = useState(false);
  const [output, setOutput] = useState<string | undefined>(undefined);
  const query = editor.content;
  const configId = query?.db_config_group_id ?? "";

  useEffect(() => {
    if (!pfs) return;
    const base = joinPath(project.path, DB_CONFIG_DIR);
    void pfs
      .listFilesOfTypes([FileType.DATABASE], [base])
      .then((files) =>
        setConfigs(files.map((f) => dbDisplayName(f.path, base, extensionOf(FileType.DATABASE))).sort()),
      );
  }, [pfs, project.path]);
  useEffect(() => {
    if (!pfs || configId === "") return setKind(undefined);
    const path = connectionPathOf(project.path, configId);
    void readDbConnections(pfs, path, connectionFileId(lastComponent(path))).then((r) =>
      setKind(r.success ? r.data[0]?.config.connection_type : undefined),
    );
  }, [pfs, project.path, configId]);

  if (editor.status === "error")
    return <EditorReadError error={editor.error ?? ""} onReload={editor.reload} path={file.path} />;
  if (!query || !pfs) return <Spinner label="Loading..." />;
  const update = (change: Partial<DbQuery>) => void editor.change((q) => ({ ...q, ...change }));
  const [hint1, hint2] = queryHint(kind);

  const execute = async () => {
    setRunning(true);
    setOutput(undefined);
    const r = await executeQuery({
      pfs,
      runner: { testDbConnection: slots.testDbConnection, runDbQuery: slots.runDbQuery },
      projectDir: project.path,
      query,
      queryPath: file.path,
    });
    setRunning(false);
    setOutput(r.shown);
    if (r.next) {
      const next = r.next;
      void editor.change((q) => ({ ...q, result: next.result, columns: next.columns }));
    }
  };

  return (
    <div className="db-editor" data-testid="db-query-editor" style={{ color: palette.neutralPrimary }}>
      <div className="db-line">
        <Text variant="medium" codeVariant={CodeColor.grey}>
          Choose a Database config file:
        </Text>
        <Dropdown
          current={configId || undefined}
          width={320}
          placeholder="Select a database config"
          options={configs}
          onOptionChange={(id) => update({ db_config_group_id: id })}
        />
      </div>
      <QueryVariablesTable params={query.params} onChange={(params) => update({ params })} />
      <div className="db-block">
        <Text variant="medium" codeVariant={CodeColor.grey} block>
          Enter Query:
        </Text>
        <Text variant="small" codeVariant={CodeColor.placeholder} block>
          {hint1}
        </Text>
        <Text variant="small" codeVariant={CodeColor.placeholder} block>
          {hint2}
        </Text>
        <div className="db-sql" data-testid="db-sql" style={{ border: `1px solid ${palette.lineGrey}` }}>
          <CodeEditor content={query.query} language="sql" onUpdateContent={(text) => update({ query: text })} />
        </div>
      </div>
      <div className="db-line">
        <Text variant="medium" codeVariant={CodeColor.grey}>
          Columns saved:
        </Text>
        <Text variant="medium" data-testid="db-columns">
          {query.columns && query.columns.length > 0 ? query.columns.join("|") : "Execute query and save columns."}
        </Text>
      </div>
      <div className="db-test-row">
        <Button
          variant={ButtonVariant.secondary}
          text="Execute Query to save columns"
          disabled={running}
          onClick={() => void execute()}
        />
        {running && <Spinner label="Testing query..." />}
      </div>
      {output !== undefined && (
        <div className="db-sql" data-testid="db-query-output" style={{ border: `1px solid ${palette.lineGrey}` }}>
          <CodeEditor content={output} language="sql" readOnly />
        </div>
      )}
    </div>
  );
}

function QueryVariablesTable({ params, onChange }: { params: DbQueryParam[]; onChange: (p: DbQueryParam[]) => void }) {
  const palette = useTheme();
  const set = (i: number, change: Partial<DbQueryParam>) =>
    onChange(params.map((p, j) => (j === i ? { ...p, ...change } : p)));
  const nameError = (name: string, i: number) => {
    if (name === "") return undefined;
    const v = validateName(name, "Variable");
    if (v.error) return v.reason;
    return params.some((p, j) => j !== i && p.name === name) ? "Duplicate name" : undefined;
  };
  return (
    <div className="db-block">
      <table className="db-table" data-testid="db-variables">
        <thead>
          <tr>
            {["Add variables", "Add values to test query", ""].map((h) => (
              <th key={h} style={{ borderBottom: `1px solid ${palette.lineGrey}` }}>
                <Text variant="smallSemiBold" codeVariant={CodeColor.grey}>
                  {h}
                </Text>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {params.map((p, i) => (
            <tr key={i}>
              <td>
                <CommitCell value={p.name} error={(v) => nameError(v, i)} onCommit={(name) => set(i, { name })} />
              </td>
              <td>
                <CommitCell value={p.value} onCommit={(value) => set(i, { value })} />
              </td>
              <td>
                <Button
                  variant={ButtonVariant.icon}
                  ariaLabel="Delete row"
                  tooltip="Delete row"
                  iconProps={{ name: "action-delete" }}
                  onClick={() => onChange(params.filter((_, j) => j !== i))}
                />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <Button
        variant={ButtonVariant.action}
        text="+ Add new variable"
        onClick={() => onChange([...params, { name: "", type: "text", value: "" }])}
      />
    </div>
  );
}

function CommitCell({
  value,
  onCommit,
  error,
}: {
  value: string;
  onCommit: (v: string) => void;
  error?: (v: string) => string | undefined;
}) {
  const [text, setText] = useState(value);
  const [problem, setProblem] = useState<string | undefined>(undefined);
  useChangeEffect(() => setText(value), [value]);
  const commit = () => {
    const e = error?.(text);
    setProblem(e);
    if (!e && text !== value) onCommit(text);
  };
  return (
    <div style={{ width: 220 }}>
      <TextInput value={text} onChange={setText} onBlur={commit} commitOnEnter error={problem} />
    </div>
  );
}
