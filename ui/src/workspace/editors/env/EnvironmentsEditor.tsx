// The project's environments: one row each with its site status, the dialog that adds or edits
// one (saving its site address into the URL constants), and the default.
import { useCallback, useState } from "react";
import {
  type EnvironmentFile,
  type EnvironmentRecord,
  SITE_URL,
  defaultEnvironmentOf,
  parseEnvironmentFile,
  readSiteUrl,
  saveConstants,
} from "../../../core/constants";
import { joinPath } from "../../../core/fileSystem";
import { type FileEntry, FileType } from "../../../core/fileTypes";
import { ProjectLayout } from "../../../core/project";
import type { ProjectFs } from "../../../core/projectFs";
import { validateName } from "../../../core/nameCheck";
import { validateUrl } from "../../../core/stepEntry";
import {
  Button,
  ButtonVariant,
  Checkbox,
  ConfirmDialog,
  Icon,
  MessageBar,
  Text,
  TextInput,
  Toggle,
  Tooltip,
  useTheme,
} from "../../../kit";
import { BuildFlags, useFileError, useFileOpen, useProject, useProjectFs, useReloadVersion } from "../../contexts";
import { DialogFrame } from "../../../kit/DialogFrame";
import { analytics } from "../../slots";
import { EditorReadError } from "../EditorReadError";
import { useFileEditor } from "../useFileEditor";
import { AppMessage, AppScriptButton, SiteStatusView } from "./EnvironmentStatus";
import { useEnvironmentApp } from "./useEnvironmentApp";

const readEnvironments = async (pfs: ProjectFs, file: FileEntry) => {
  const text = await pfs.readKindText(file.path, true);
  return text.success ? parseEnvironmentFile(text.data) : text;
};
const writeEnvironments = (pfs: ProjectFs, file: FileEntry, content: EnvironmentFile) =>
  pfs.writeJsonFile(content, file.path, true);

export function EnvironmentsEditor({ file }: { file: FileEntry }) {
  const editor = useFileEditor<EnvironmentFile>({ file, read: readEnvironments, write: writeEnvironments });
  const pfs = useProjectFs();
  const project = useProject();
  const { setReloadVersion } = useReloadVersion();
  const { setFileError } = useFileError();
  const [dialog, setDialog] = useState<{ env?: EnvironmentRecord; siteUrl: string } | undefined>(undefined);
  const [checkVersion, setCheckVersion] = useState(0);

  const change = useCallback(
    async (next: EnvironmentFile) => {
      const outcome = await editor.change(next);
      if (outcome === "written") setReloadVersion((v) => v + 1);
      return outcome;
    },
    [editor, setReloadVersion],
  );

  if (editor.status === "loading") return <Text variant="small">Loading...</Text>;
  if (editor.status === "error" || !editor.content)
    return <EditorReadError error={editor.error ?? ""} onReload={editor.reload} path={file.path} />;
  const content = editor.content;
  const def = defaultEnvironmentOf(content);

  const saveSiteUrl = async (url: string, name: string) => {
    if (!pfs) return false;
    const r = await saveConstants(pfs, ProjectLayout.urlConstantsFile, [project.path], name, [
      { name: SITE_URL, type: "url", value: url },
    ]);
    if (!r.success) {
      setFileError({ errorCode: r.errorCode, filePath: r.path });
      return false;
    }
    setCheckVersion((v) => v + 1);
    return true;
  };

  return (
    <div
      style={{ padding: "12px 4px", maxWidth: 900, display: "flex", flexDirection: "column", gap: 10 }}
      data-testid="environments-editor"
    >
      {content.environments.length === 0 ? (
        <MessageBar type="info" noBg>
          No environment added yet. (Add environment flavours to run the tests against different environments)
        </MessageBar>
      ) : (
        content.environments.map((env) => (
          <EnvironmentRow
            key={env.name}
            environment={env}
            isDefault={env.name === def}
            checkVersion={checkVersion}
            onSetDefault={() => void change({ ...content, default: env.name })}
            onEdit={async () =>
              setDialog({ env, siteUrl: pfs ? ((await readSiteUrl(pfs, project.path, env.name)) ?? "") : "" })
            }
            onRemove={() => {
              const environments = content.environments.filter((e) => e.name !== env.name);
              void change({ ...content, environments });
            }}
          />
        ))
      )}
      <div>
        <Button variant={ButtonVariant.secondary} text="+ Add Environment" onClick={() => setDialog({ siteUrl: "" })} />
      </div>
      {dialog && (
        <EnvironmentDialog
          envronment={dialog.env}
          siteUrl={dialog.siteUrl}
          existingNames={content.environments
            .filter((e) => e.name !== dialog.env?.name)
            .map((e) => e.name.toLowerCase())}
          onDismiss={() => setDialog(undefined)}
          onSaveEnv={async (record) => {
            const old = dialog.env;
            const environments = old
              ? content.environments.map((e) => (e.name === old.name ? { ...e, ...record } : e))
              : [...content.environments, record];
            const next: EnvironmentFile = { ...content, environments };
            if (old && content.default === old.name) next.default = record.name;
            return (await change(next)) === "written";
          }}
          onSaveSiteUrl={saveSiteUrl}
        />
      )}
    </div>
  );
}

export function EnvironmentRow({
  environment,
  isDefault,
  checkVersion,
  onSetDefault,
  onEdit,
  onRemove,
}: {
  environment: EnvironmentRecord;
  isDefault: boolean;
  checkVersion: number;
  onSetDefault: () => void;
  onEdit: () => void;
  onRemove: () => void;
}) {
  const palette = useTheme();
  const { onFileOpen } = useFileOpen();
  const [hover, setHover] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const app = useEnvironmentApp(environment.name, checkVersion);
  const local = environment.isLocal;
  const scripts = local && environment.appScripts;

  return (
    <div
      data-testid="environment-row"
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 12,
        padding: "10px 14px",
        borderRadius: 8,
        border: `1px solid ${local ? palette.codePurple : palette.codeBlue}`,
        background: palette.mainBg,
      }}
    >
      <Tooltip content={local ? "Local / Dev" : "Hosted / Cloud"}>
        <Icon name={local ? "object-computer" : "object-cloud"} color={local ? palette.codePurple : palette.codeBlue} />
      </Tooltip>
      <Text variant="mediumSemiBold">{environment.name}</Text>
      {isDefault && (
        <Text variant="small" style={{ color: palette.neutralSecondary }}>
          (default)
        </Text>
      )}
      <div style={{ flex: 1 }} />
      <div style={{ display: "flex", gap: 4, visibility: hover ? "visible" : "hidden" }}>
        {!isDefault && <Button variant={ButtonVariant.action} text="set as default" onClick={onSetDefault} />}
        <Button variant={ButtonVariant.action} text="Edit" onClick={onEdit} />
        {scripts && (
          <Button
            variant={ButtonVariant.action}
            text="Scripts"
            onClick={() => onFileOpen({ name: environment.name, path: environment.name, type: FileType.ENV_SCRIPT })}
          />
        )}
        <Button
          variant={ButtonVariant.action}
          text="Remove"
          disabled={isDefault}
          tooltip={isDefault ? "Can't remove deafult" : undefined}
          onClick={() => setConfirming(true)}
        />
      </div>
      <SiteStatusView app={app} />
      {scripts && (app.status !== "checking" || app.running) && (
        <AppScriptButton
          app={app}
          command={app.status === "up" ? "stop-app" : "start-app"}
          text={app.status === "up" ? "Stop App" : "Start App"}
        />
      )}
      <AppMessage app={app} />
      {confirming && (
        <ConfirmDialog
          message="Are you sure you want to remove the environment? Changes can't be undone."
          action="Remove"
          isActionRed
          onConfirm={() => {
            setConfirming(false);
            onRemove();
          }}
          onCancel={() => setConfirming(false)}
        />
      )}
    </div>
  );
}

export function EnvironmentDialog({
  envronment,
  siteUrl,
  onSaveEnv,
  onSaveSiteUrl,
  onDismiss,
  existingNames,
  isEnvConstants,
  onSkip,
  hint,
}: {
  envronment?: EnvironmentRecord;
  siteUrl?: string;
  onSaveEnv: (record: EnvironmentRecord) => Promise<boolean> | boolean;
  onSaveSiteUrl: (url: string, name: string) => Promise<boolean> | boolean;
  onDismiss: () => void;
  existingNames: string[];
  isEnvConstants?: boolean;
  onSkip?: () => void;
  /** A line above the form saying why an environment is asked for. */
  hint?: string;
}) {
  const pfs = useProjectFs();
  const project = useProject();
  const [name, setName] = useState(envronment?.name ?? "");
  const [url, setUrl] = useState(siteUrl ?? "");
  const [isLocal, setIsLocal] = useState(envronment?.isLocal ?? false);
  const [appScripts, setAppScripts] = useState(envronment?.appScripts ?? false);
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);

  const save = async () => {
    const trimmed = name.trim();
    const v = validateName(trimmed, "Environment");
    if (trimmed === "" || v.error) return setError((v.error && v.reason) || "Name is invalid!");
    if (existingNames.includes(trimmed.toLowerCase()))
      return setError(`Environment with name ${trimmed} already exists!`);
    const urlError = validateUrl(url.trim());
    if (urlError) return setError(urlError || "URL is invalid!");
    setSaving(true);
    setError("");
    const old = envronment?.name;
    if (envronment?.appScripts && old && old !== trimmed && pfs) {
      const from = joinPath(project.path, "environment", old);
      if (await pfs.exists(from)) {
        const moved = await pfs.renamePath([from], [project.path, "environment", trimmed]);
        if (!moved.success) {
          setSaving(false);
          return setError("The script folder could not be renamed.");
        }
      }
    }
    if (!(await onSaveEnv({ name: trimmed, isLocal, appScripts }))) {
      setSaving(false);
      return setError("The environment could not be saved.");
    }
    if (!(await onSaveSiteUrl(url.trim(), trimmed))) {
      setSaving(false);
      return setError("The site URL could not be saved.");
    }
    analytics.trackEvent("created_environment");
    onDismiss();
  };

  return (
    <DialogFrame title="Enter environment details:" onDismiss={onDismiss} width={480} testId="environment-dialog">
      <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
        {hint && <Text variant="small">{hint}</Text>}
        <div>
          <Text variant="smallSemiBold" block style={{ marginBottom: 4 }}>
            Name:
          </Text>
          <TextInput
            value={name}
            autoFocus
            placeHolder="Enter name"
            onChange={setName}
            onKeyDown={(e) => e.key === "Enter" && void save()}
          />
        </div>
        <div>
          <Text variant="smallSemiBold" block style={{ marginBottom: 4 }}>
            Site URL:
          </Text>
          <TextInput
            value={url}
            placeHolder="Enter the site url for this environment"
            onChange={setUrl}
            onKeyDown={(e) => e.key === "Enter" && void save()}
          />
        </div>
        <Checkbox label="This is a local/dev environment" checked={isLocal} codeFont={false} onChange={setIsLocal} />
        {BuildFlags.APP_SETUP_SCRIPTS_ENABLED && isLocal && (
          <Toggle label="Start and stop the app with scripts" checked={appScripts} onToggle={setAppScripts} />
        )}
        {error && (
          <MessageBar type="error" noBg>
            {error}
          </MessageBar>
        )}
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          {isEnvConstants && <Button variant={ButtonVariant.secondary} text="Skip" onClick={() => onSkip?.()} />}
          <Button text="Save" disabled={saving} onClick={() => void save()} />
        </div>
      </div>
    </DialogFrame>
  );
}
