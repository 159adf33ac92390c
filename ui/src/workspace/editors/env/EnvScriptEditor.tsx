// The start and stop scripts of a local environment (the entry's path is the environment's
// name), the app folder they run from, and running them.
import { useCallback, useRef, useState } from "react";
import { Pivot, PivotItem } from "@fluentui/react";
import { joinPath } from "../../../core/fileSystem";
import { type FileEntry, FileType } from "../../../core/fileTypes";
import { tabPreferenceOf } from "../../../core/preferences";
import type { ProjectFs } from "../../../core/projectFs";
import { Button, ButtonVariant, ChoiceGroup, CodeEditor, MessageBar, Text, useTheme } from "../../../kit";
import { open as openDialog } from "../../../platform/dialog";
import { useProject, useUserPreference } from "../../contexts";
import { EditorReadError } from "../EditorReadError";
import { useFileEditor } from "../useFileEditor";
import { AppMessage, AppScriptButton, SiteStatusView } from "./EnvironmentStatus";
import { useEnvironmentApp } from "./useEnvironmentApp";

type ScriptTab = "start" | "stop";
type Platform = "sh" | "bat";

const TABS: { key: ScriptTab; label: string }[] = [
  { key: "start", label: "Start Script" },
  { key: "stop", label: "Stop Script" },
];

export const scriptPathOf = (projectPath: string, environment: string, tab: ScriptTab, platform: Platform) =>
  joinPath(projectPath, "environment", environment, `${tab}.${platform}`);

export function EnvScriptEditor({ file }: { file: FileEntry }) {
  const palette = useTheme();
  const project = useProject();
  const { userPreference, updateUserPreference } = useUserPreference();
  const environment = file.path;
  const app = useEnvironmentApp(environment);
  const [dialogError, setDialogError] = useState("");
  const pending = useRef<Promise<unknown>>(Promise.resolve());

  const platformKey = `platform_${file.path}`;
  const tab: ScriptTab = tabPreferenceOf(userPreference, file.path) === "stop" ? "stop" : "start";
  const platform: Platform = tabPreferenceOf(userPreference, platformKey) === "bat" ? "bat" : "sh";
  const storeTab = (key: string, value: string) =>
    void updateUserPreference(
      (latest) => ({ ...latest, tabPreferences: { ...(latest.tabPreferences ?? {}), [key]: value } }),
      false,
    );

  const chooseAppPath = async () => {
    setDialogError("");
    let chosen: string | string[] | null;
    try {
      chosen = await openDialog({ title: "Choose the app directory", directory: true, multiple: false });
    } catch (e) {
      setDialogError(`The folder dialog failed: ${e instanceof Error ? e.message : String(e)}`);
      return;
    }
    if (typeof chosen !== "string" || chosen === "") return;
    await updateUserPreference(
      (latest) => ({ ...latest, appPaths: { ...(latest.appPaths ?? {}), [environment]: chosen } }),
      false,
    );
  };

  const scriptPath = scriptPathOf(project.path, environment, tab, platform);
  const command = tab === "start" ? "start-app" : "stop-app";
  return (
    <div
      data-testid="env-script-editor"
      style={{ padding: "12px 4px", maxWidth: 900, display: "flex", flexDirection: "column", gap: 12 }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 12, flexWrap: "wrap" }}>
        <Text variant="large">{environment}</Text>
        <SiteStatusView app={app} />
        <AppScriptButton
          app={app}
          command={command}
          text={tab === "start" ? "Run Start Script" : "Run Stop Script"}
          before={() => pending.current}
        />
        <AppMessage app={app} />
      </div>
      <div>
        <div style={{ display: "flex", alignItems: "center", gap: 8 }} data-testid="app-path">
          <Text variant="smallSemiBold">App Path:</Text>
          {app.appPath ? (
            <>
              <Text variant="small" style={{ color: palette.neutralPrimary }}>
                {app.appPath}
              </Text>
              <Button variant={ButtonVariant.action} text="Change" onClick={() => void chooseAppPath()} />
            </>
          ) : (
            <Button
              variant={ButtonVariant.action}
              text="Set the path of your app"
              onClick={() => void chooseAppPath()}
            />
          )}
        </div>
        <Text variant="small" block style={{ color: palette.neutralSecondary }}>
          The start and stop scripts will be run from this directory. (Generally the directory of your app code)
        </Text>
        {dialogError && (
          <MessageBar type="error" noBg>
            {dialogError}
          </MessageBar>
        )}
      </div>
      <div style={{ display: "flex", alignItems: "center", gap: 16 }}>
        <Pivot
          selectedKey={tab}
          headersOnly
          onLinkClick={(item) => {
            const key = item?.props.itemKey;
            if (key && key !== tab) storeTab(file.path, key);
          }}
        >
          {TABS.map((t) => (
            <PivotItem
              key={t.key}
              itemKey={t.key}
              headerText={t.label}
              headerButtonProps={{ "data-testid": `script-tab-${t.key}` } as object}
            />
          ))}
        </Pivot>
        <ChoiceGroup
          items={[
            { key: "sh", label: "sh" },
            { key: "bat", label: "bat" },
          ]}
          selectedItem={platform}
          onselectionchange={(key) => key !== platform && storeTab(platformKey, key)}
        />
      </div>
      <ScriptFile
        key={scriptPath}
        path={scriptPath}
        language={platform === "bat" ? "batch" : "bash"}
        onWrite={(p) => (pending.current = p)}
      />
    </div>
  );
}

const readScript = (pfs: ProjectFs, file: FileEntry) => pfs.readText(file.path, undefined, true);
const writeScript = (pfs: ProjectFs, file: FileEntry, text: string) =>
  pfs.writeTextInDir(text, file.path, undefined, true);

/** One script file, written when the editor loses focus; a missing file reads as empty. */
function ScriptFile({
  path,
  language,
  onWrite,
}: {
  path: string;
  language: string;
  onWrite: (written: Promise<unknown>) => void;
}) {
  const file = useRef<FileEntry>({ name: path, path, type: FileType.ENV_SCRIPT }).current;
  const editor = useFileEditor<string>({ file, read: readScript, write: writeScript });
  const { change } = editor;
  const save = useCallback((text: string) => onWrite(change(text)), [change, onWrite]);
  if (editor.status === "loading") return <Text variant="small">Loading...</Text>;
  if (editor.status === "error" || editor.content === undefined)
    return <EditorReadError error={editor.error ?? ""} onReload={editor.reload} path={file.path} />;
  return <CodeEditor content={editor.content} language={language} onUpdateContent={save} />;
}
