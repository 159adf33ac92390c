// Database connection files: one connection per group of environments, and testing it.
import { useEffect, useState } from "react";
import {
  CONNECTION_OK,
  DB_CONFIG_DIR,
  type DbConfig,
  type DbConnectionGroup,
  DatabaseKind,
  connectionFileId,
  overrideConnectionGroup,
  readDbConnections,
  testConnection,
  writeDbConnections,
} from "../../../core/dbConfig";
import { joinPath } from "../../../core/fileSystem";
import { type FileEntry, FileType } from "../../../core/fileTypes";
import { ProjectLayout } from "../../../core/project";
import type { ProjectFs } from "../../../core/projectFs";
import {
  Button,
  ButtonVariant,
  CodeColor,
  ConfirmDialog,
  InfoTooltip,
  MessageBar,
  Spinner,
  TagInput,
  Text,
  TextInput,
  ValueTypePicker,
  useCommands,
  useTheme,
} from "../../../kit";
import { useHighlight, useProject, useProjectFs } from "../../contexts";
import { slots } from "../../slots";
import { EditorReadError } from "../EditorReadError";
import { useFileEditor } from "../useFileEditor";
import "./db.css";

export const MASKED = "************";

/** The environment names of the project's environment file. */
export async function environmentNames(pfs: ProjectFs, projectPath: string): Promise<string[]> {
  const r = await pfs.readJsonFile<{ environments?: { name?: unknown }[] }>(
    joinPath(projectPath, ProjectLayout.environmentsFile),
    undefined,
    true,
  );
  if (!r.success || !Array.isArray(r.data.environments)) return [];
  return r.data.environments.map((e) => e.name).filter((n): n is string => typeof n === "string");
}

export default function DbConnectionEditor({ file }: { file: FileEntry }) {
  const pfs = useProjectFs();
  const project = useProject();
  const id = connectionFileId(file.name);
  const editor = useFileEditor<DbConnectionGroup[]>({
    file,
    read: (p, f) => readDbConnections(p, f.path, id),
    write: (p, f, groups) => writeDbConnections(p, groups, f.path),
  });
  const [environments, setEnvironments] = useState<string[]>([]);
  useEffect(() => {
    if (pfs) void environmentNames(pfs, project.path).then(setEnvironments);
  }, [pfs, project.path]);
  if (editor.status === "error") return <EditorReadError error={editor.error ?? ""} onReload={editor.reload} />;
  const groups = editor.content;
  if (!groups || !pfs) return <Spinner label="Loading..." />;
  const setGroup = (i: number, next: DbConnectionGroup | undefined) =>
    void editor.change((gs) => (next ? gs.map((g, j) => (j === i ? next : g)) : gs.filter((_, j) => j !== i)));
  return (
    <div className="db-editor" data-testid="db-connection-editor">
      {groups.map((g, i) => (
        <DbConnectionGroupView
          key={i}
          group={g}
          usedElsewhere={groups.filter((_, j) => j !== i).flatMap((o) => o.environments)}
          environments={environments}
          configId={id}
          onChange={(next) => setGroup(i, next)}
        />
      ))}
      <div>
        <Button
          variant={ButtonVariant.action}
          text="Overide defaults"
          iconProps={{ name: "action-plus" }}
          onClick={() => void editor.change((gs) => [...gs, overrideConnectionGroup(id)])}
        />
      </div>
    </div>
  );
}

function DbConnectionGroupView({
  group,
  usedElsewhere,
  environments,
  configId,
  onChange,
}: {
  group: DbConnectionGroup;
  usedElsewhere: string[];
  environments: string[];
  configId: string;
  onChange: (next: DbConnectionGroup | undefined) => void;
}) {
  const palette = useTheme();
  const [confirm, setConfirm] = useState(false);
  return (
    <div className="db-group" style={{ border: `1px solid ${palette.lineGrey}` }} data-testid="db-group">
      {group.is_default ? (
        <div className="db-group-head">
          <Text variant="mediumSemiBold">default</Text>
          <InfoTooltip
            messages={["default applies for all the environment that are not included in the other override settings"]}
          />
        </div>
      ) : (
        <div className="db-group-head">
          <Text variant="medium" codeVariant={CodeColor.grey}>
            Override configurations for:
          </Text>
          <div style={{ flex: 1, minWidth: 200 }}>
            <TagInput
              tags={group.environments.map((e) => ({ key: e, name: e }))}
              suggestions={environments}
              suggestionExcludes={usedElsewhere}
              usePickerOnly
              placeholder="Input text to search environment"
              onTagsUpdated={(t) => onChange({ ...group, environments: t.map((x) => x.name) })}
            />
          </div>
          <Button
            variant={ButtonVariant.icon}
            ariaLabel="Delete"
            tooltip="Delete"
            iconProps={{ name: "action-delete" }}
            onClick={() => setConfirm(true)}
          />
          {confirm && (
            <ConfirmDialog
              message="Entire config data will be removed!!"
              action="Delete"
              isActionRed
              onConfirm={() => (setConfirm(false), onChange(undefined))}
              onCancel={() => setConfirm(false)}
            />
          )}
        </div>
      )}
      <DbConnectionTable
        config={group.config}
        configId={configId}
        onUpdate={(config) => onChange({ ...group, config })}
      />
    </div>
  );
}

/** A text cell committed on Enter or on leaving it. */
function Cell({
  value,
  onCommit,
  placeholder,
  error,
  width = 160,
  label,
}: {
  value: string;
  onCommit: (v: string) => void;
  placeholder?: string;
  error?: (v: string) => string | undefined;
  width?: number;
  label: string;
}) {
  const [text, setText] = useState(value);
  const [problem, setProblem] = useState<string | undefined>(undefined);
  useEffect(() => setText(value), [value]);
  const commit = () => {
    const e = error?.(text);
    setProblem(e);
    if (!e && text !== value) onCommit(text);
  };
  return (
    <div style={{ width }} aria-label={label}>
      <TextInput
        value={text}
        placeHolder={placeholder}
        onChange={setText}
        onBlur={commit}
        onKeyDown={(e) => e.key === "Enter" && commit()}
        error={problem}
      />
    </div>
  );
}

/** The password cell: masked until clicked, decrypted to edit, encrypted when committed. */
function PasswordCell({ stored, onCommit }: { stored: string; onCommit: (encrypted: string) => void }) {
  const commands = useCommands();
  const [clear, setClear] = useState<string | undefined>(undefined);
  const [error, setError] = useState("");
  if (clear === undefined)
    return (
      <div
        className="db-masked"
        role="button"
        tabIndex={0}
        aria-label="Password"
        data-testid="db-password"
        onClick={async () => {
          if (stored === "") return setClear("");
          const r = await commands.call("decrypt_secret", { secret: stored });
          if (r.success) setClear(r.data);
          else setError("The password could not be decrypted");
        }}
      >
        <Text variant="medium">{stored === "" ? "" : MASKED}</Text>
        {error && (
          <Text variant="small" codeVariant={CodeColor.red}>
            {error}
          </Text>
        )}
      </div>
    );
  const commit = async (text: string) => {
    setClear(undefined);
    if (text === "") return onCommit("");
    const r = await commands.call("encrypt_secret", { secret: text });
    if (r.success) onCommit(r.data);
    else setError("The password could not be encrypted");
  };
  return <EditingPassword initial={clear} onDone={(t) => void commit(t)} />;
}

function EditingPassword({ initial, onDone }: { initial: string; onDone: (text: string) => void }) {
  const [text, setText] = useState(initial);
  return (
    <div style={{ width: 160 }}>
      <TextInput
        value={text}
        autoFocus
        onChange={setText}
        onBlur={() => onDone(text)}
        onKeyDown={(e) => e.key === "Enter" && onDone(text)}
      />
    </div>
  );
}

const portError = (v: string) => (v.trim() !== "" && !/^\d+$/.test(v.trim()) ? "Not a valid number!" : undefined);

export function DbConnectionTable({
  config,
  onUpdate,
  configId,
  connectionType,
  disableHighlight,
}: {
  config: DbConfig;
  onUpdate: (config: DbConfig) => void;
  configId: string;
  connectionType?: string;
  disableHighlight?: boolean;
}) {
  const palette = useTheme();
  const pfs = useProjectFs();
  const project = useProject();
  const { highlight } = useHighlight();
  const [testing, setTesting] = useState(false);
  const [outcome, setOutcome] = useState<{ ok: boolean; text: string } | undefined>(undefined);
  const kind = connectionType ?? config.connection_type;
  const oracle = kind === DatabaseKind.oracle;
  const set = (change: Partial<DbConfig>) => onUpdate({ ...config, ...change });
  const highlighted = !disableHighlight && highlight !== "" && highlight === config.host;

  const runTest = async () => {
    if (!pfs) return;
    setTesting(true);
    setOutcome(undefined);
    const files = await pfs.listFilesOfTypes([FileType.DATABASE], [joinPath(project.path, DB_CONFIG_DIR)]);
    const r = await testConnection({
      pfs,
      runner: { testDbConnection: slots.testDbConnection, runDbQuery: slots.runDbQuery },
      projectDir: project.path,
      projectId: project.id,
      config: connectionType ? { ...config, connection_type: connectionType } : config,
      configId,
      connectionFiles: files,
    });
    setTesting(false);
    setOutcome(r.success ? { ok: true, text: CONNECTION_OK } : { ok: false, text: r.error });
  };

  const headers = ["Host", ...(connectionType ? [] : ["Type"]), "Port", "Database", "Username", "Password"];
  if (oracle) headers.push("Service Name");
  return (
    <div className="db-table-wrap">
      <table
        className="db-table"
        data-testid="db-table"
        style={{ background: highlighted ? palette.neutralLight : undefined }}
      >
        <thead>
          <tr>
            {headers.map((h) => (
              <th key={h} style={{ borderBottom: `1px solid ${palette.lineGrey}` }}>
                <Text variant="smallSemiBold" codeVariant={CodeColor.grey}>
                  {h}
                </Text>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          <tr>
            <td>
              <Cell label="Host" value={config.host} placeholder="host" onCommit={(host) => set({ host })} />
            </td>
            {!connectionType && (
              <td>
                <div style={{ width: 150 }} data-testid="db-type">
                  <ValueTypePicker
                    current={config.connection_type}
                    isDBType
                    onDataTypeChange={(t) => set({ connection_type: t })}
                  />
                </div>
              </td>
            )}
            <td>
              <Cell label="Port" value={config.port} width={90} error={portError} onCommit={(port) => set({ port })} />
            </td>
            <td>
              <Cell
                label="Database"
                value={kind === DatabaseKind.neo4j && config.database === "" ? "neo4j" : config.database}
                onCommit={(database) => set({ database })}
              />
            </td>
            <td>
              <Cell label="Username" value={config.username} onCommit={(username) => set({ username })} />
            </td>
            <td>
              <PasswordCell stored={config.password} onCommit={(password) => set({ password })} />
            </td>
            {oracle && (
              <td>
                <Cell
                  label="Service Name"
                  value={config.service_name ?? ""}
                  onCommit={(service_name) => set({ service_name })}
                />
              </td>
            )}
          </tr>
        </tbody>
      </table>
      <div className="db-test-row">
        <Button
          variant={ButtonVariant.secondary}
          text="Test Connection"
          disabled={testing}
          onClick={() => void runTest()}
        />
        {testing && <Spinner label="Testing connection..." />}
      </div>
      {outcome && (
        <div data-testid="db-test-outcome">
          <MessageBar type={outcome.ok ? "success" : "error"} onDismiss={() => setOutcome(undefined)}>
            {outcome.text}
          </MessageBar>
        </div>
      )}
    </div>
  );
}
