// Database connection files: one connection per group of environments, and testing it.
import { type ReactNode, useState } from "react";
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
import {
  Button,
  ButtonVariant,
  CodeColor,
  ConfirmDialog,
  InfoTooltip,
  MessageBar,
  Spinner,
  Text,
  useTheme,
} from "../../../kit";
import { CellEditor } from "../../../kit/CellEditor";
import { EnvironmentTagPicker } from "../env/environments";
import { useHighlight, useProject, useProjectFs } from "../../contexts";
import { slots } from "../../slots";
import { EditorReadError } from "../EditorReadError";
import { useFileEditor } from "../useFileEditor";
import "./db.css";

export default function DbConnectionEditor({ file }: { file: FileEntry }) {
  const pfs = useProjectFs();
  const id = connectionFileId(file.name);
  const editor = useFileEditor<DbConnectionGroup[]>({
    file,
    read: (p, f) => readDbConnections(p, f.path, id),
    write: (p, f, groups) => writeDbConnections(p, groups, f.path),
  });
  if (editor.status === "error")
    return <EditorReadError error={editor.error ?? ""} onReload={editor.reload} path={file.path} />;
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
  configId,
  onChange,
}: {
  group: DbConnectionGroup;
  usedElsewhere: string[];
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
            <EnvironmentTagPicker
              selected={group.environments}
              usedElsewhere={usedElsewhere}
              onChange={(environments) => onChange({ ...group, environments })}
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

/** "Test Connection": whether it runs, and what the last one gave. */
function useConnectionTest(config: DbConfig, configId: string) {
  const pfs = useProjectFs();
  const project = useProject();
  const [testing, setTesting] = useState(false);
  const [outcome, setOutcome] = useState<{ ok: boolean; text: string } | undefined>(undefined);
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
      config,
      configId,
      connectionFiles: files,
    });
    setTesting(false);
    setOutcome(r.success ? { ok: true, text: CONNECTION_OK } : { ok: false, text: r.error });
  };
  return { testing, outcome, setOutcome, runTest };
}

/** A field under its label; the fields wrap onto more lines in a narrow editor. */
function DbField({ label, testId, children }: { label: string; testId?: string; children: ReactNode }) {
  return (
    <div className="db-field" data-testid={testId}>
      <Text variant="smallSemiBold" codeVariant={CodeColor.grey}>
        {label}
      </Text>
      {children}
    </div>
  );
}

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
  const { highlight } = useHighlight();
  const { testing, outcome, setOutcome, runTest } = useConnectionTest(
    connectionType ? { ...config, connection_type: connectionType } : config,
    configId,
  );
  const kind = connectionType ?? config.connection_type;
  const oracle = kind === DatabaseKind.oracle;
  const set = (change: Partial<DbConfig>) => onUpdate({ ...config, ...change });
  const highlighted = !disableHighlight && highlight !== "" && highlight === config.host;
  const field = (label: string, editor: ReactNode, testId?: string) => (
    <DbField key={label} label={label} testId={testId}>
      {editor}
    </DbField>
  );
  const cell = { firstRow: true, firstColumn: true };
  return (
    <div className="db-table-wrap">
      <div
        className="db-fields"
        data-testid="db-table"
        role="group"
        style={{ background: highlighted ? palette.neutralLight : undefined }}
      >
        {field(
          "Host",
          <CellEditor
            cellType="value"
            ariaLabel="Host"
            value={config.host}
            {...cell}
            width={180}
            onUpdate={(host) => set({ host })}
          />,
        )}
        {!connectionType &&
          field(
            "Type",
            <CellEditor
              cellType="db_type"
              value={config.connection_type}
              {...cell}
              width={160}
              onUpdate={(connection_type) => set({ connection_type })}
            />,
            "db-type",
          )}
        {field(
          "Port",
          <CellEditor
            cellType="value"
            valueType="number"
            ariaLabel="Port"
            value={config.port}
            {...cell}
            width={90}
            onUpdate={(port) => set({ port })}
          />,
        )}
        {field(
          "Database",
          <CellEditor
            cellType="value"
            ariaLabel="Database"
            value={kind === DatabaseKind.neo4j && config.database === "" ? "neo4j" : config.database}
            {...cell}
            onUpdate={(database) => set({ database })}
          />,
        )}
        {field(
          "Username",
          <CellEditor
            cellType="value"
            ariaLabel="Username"
            value={config.username}
            {...cell}
            width={160}
            onUpdate={(username) => set({ username })}
          />,
        )}
        {field(
          "Password",
          <CellEditor
            cellType="value"
            ariaLabel="Password"
            maskingNeeded
            value={config.password}
            {...cell}
            width={160}
            onUpdate={(password) => set({ password })}
          />,
          "db-password",
        )}
        {oracle &&
          field(
            "Service Name",
            <CellEditor
              cellType="value"
              ariaLabel="Service Name"
              value={config.service_name ?? ""}
              {...cell}
              width={160}
              onUpdate={(service_name) => set({ service_name })}
            />,
          )}
      </div>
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
