// The mobile-apps file: its apps as cards, and the build folders of this computer.
import { useEffect, useState } from "react";
import type { FileEntry } from "../../core/fileTypes";
import {
  type AppPathCache,
  AppPathCacheStore,
  type MobileApp,
  type MobileAppsFile,
  defaultAppName,
  readMobileApps,
  renameApp,
  renameMobileAppInTests,
  withDefaultRule,
} from "../../core/mobile/apps";
import { MobileOsLabel } from "../../core/mobile/vocabulary";
import {
  Button,
  ButtonVariant,
  ConfirmDialog,
  InfoTooltip,
  MessageBar,
  OsIcon,
  Spinner,
  Text,
  useTheme,
} from "../../kit";
import { useMobilePreference } from "../projectData";
import { useProject, useProjectFs, useFileEditor } from "../../workspace";
import { MobileAppDialog } from "./MobileAppDialog";

export default function MobileAppsEditor({ file }: { file: FileEntry }) {
  const pfs = useProjectFs();
  const project = useProject();
  const pref = useMobilePreference();
  const editor = useFileEditor<MobileAppsFile>({
    file,
    read: (p, f) => readMobileApps(p, f.path),
    write: (p, f, content) => p.writeJsonFile(withDefaultRule(content), f.path, true),
  });
  const [cache, setCache] = useState<AppPathCache | undefined>(undefined);
  const [editing, setEditing] = useState<number | "new" | undefined>(undefined);
  const [removing, setRemoving] = useState<number | undefined>(undefined);
  const [error, setError] = useState("");
  useEffect(() => {
    if (pfs) void AppPathCacheStore.read(pfs, project.id).then((r) => setCache(r.success ? r.data : {}));
  }, [pfs, project.id]);

  if (editor.status === "error")
    return (
      <div style={{ padding: 12 }}>
        <MessageBar type="error">{editor.error}</MessageBar>
      </div>
    );
  if (editor.status === "loading" || !editor.content || !cache || !pref) return <Spinner label="Loading..." />;
  const content = editor.content;
  const allowed = pref.os;
  const def = defaultAppName(content);

  const save = async (index: number | "new", app: MobileApp) => {
    setEditing(undefined);
    if (index === "new") return void editor.change({ ...content, apps: [...content.apps, app] });
    const old = content.apps[index];
    const outcome = await editor.change(renameApp(content, index, app));
    if (outcome === "written" && pfs && old && old.name !== app.name) {
      const r = await renameMobileAppInTests(pfs, project.path, old.name, app.name);
      if (!r.success) setError(r.error);
    }
  };
  const setFolder = async (os: string) => {
    const { open } = await import("../../platform/dialog");
    const folder = await open({
      directory: true,
      title: `Choose ${MobileOsLabel[os]} ${os === "ios" ? "app / ipa" : "apk"} folder`,
    });
    if (!folder || !pfs) return;
    const r = await AppPathCacheStore.update(
      pfs,
      project.id,
      os === "ios" ? { iosAppPath: folder } : { apkPath: folder },
    );
    if (r.success) setCache(r.data);
    else setError(r.error);
  };

  return (
    <div
      data-testid="mobile-apps-editor"
      style={{
        padding: "10px 18px",
        display: "flex",
        flexDirection: "column",
        gap: 12,
        overflowY: "auto",
        height: "100%",
        boxSizing: "border-box",
      }}
    >
      {error && (
        <MessageBar type="error" onDismiss={() => setError("")}>
          {error}
        </MessageBar>
      )}
      {content.apps.length === 0 && (
        <Text variant="medium" codeVariant="codeGrey">
          No App added yet. (Add a mobile app configuration to run the tests on your apps.)
        </Text>
      )}
      <div style={{ display: "flex", flexWrap: "wrap", gap: 12 }}>
        {content.apps.map((app, i) => (
          <MobileAppCard
            key={app.name + i}
            app={app}
            isDefault={app.name === def}
            onSetDefault={() => void editor.change({ ...content, default: app.name })}
            onEdit={() => setEditing(i)}
            onRemove={() => setRemoving(i)}
          />
        ))}
      </div>
      <div>
        <Button
          variant={ButtonVariant.action2}
          text="+ Add App"
          dataTestId="add-mobile-app"
          onClick={() => setEditing("new")}
        />
      </div>
      {allowed.map((os) => {
        const path = os === "ios" ? cache.iosAppPath : cache.apkPath;
        const kind = os === "ios" ? "iOS App" : "Android APK";
        return (
          <div key={os} data-testid={`build-folder-${os}`} style={{ display: "flex", alignItems: "center", gap: 8 }}>
            <Text variant="mediumSemiBold">{`${kind} file folder:`}</Text>
            <InfoTooltip
              messages={[
                `Choose the folder containting the ${kind} builds for the above apps`,
                "This folder is specific for this computer. This needs to be set by all users accessing this project.",
              ]}
            />
            <Text variant="medium" codeVariant="codeGrey">
              {path || "-"}
            </Text>
            <Button
              variant={ButtonVariant.secondary}
              text={path ? "Change" : "Set Path"}
              onClick={() => void setFolder(os)}
            />
          </div>
        );
      })}
      {editing !== undefined && (
        <MobileAppDialog
          app={editing === "new" ? undefined : content.apps[editing]}
          otherNames={content.apps.filter((_, i) => i !== editing).map((a) => a.name)}
          allowedOs={allowed}
          cache={cache}
          onDismiss={() => setEditing(undefined)}
          onSave={(app) => void save(editing, app)}
        />
      )}
      {removing !== undefined && (
        <ConfirmDialog
          message={`Are you sure you want to remove the app ${content.apps[removing]?.name}?`}
          action="Remove"
          isActionRed
          onCancel={() => setRemoving(undefined)}
          onConfirm={() => {
            const i = removing;
            setRemoving(undefined);
            void editor.change({ ...content, apps: content.apps.filter((_, j) => j !== i) });
          }}
        />
      )}
    </div>
  );
}

export function MobileAppCard({
  app,
  isDefault,
  onSetDefault,
  onEdit,
  onRemove,
}: {
  app: MobileApp;
  isDefault: boolean;
  onSetDefault: () => void;
  onEdit: () => void;
  onRemove: () => void;
}) {
  const palette = useTheme();
  return (
    <div
      data-testid="mobile-app-card"
      style={{
        border: `1px solid ${palette.lineGrey}`,
        borderRadius: 8,
        padding: 10,
        minWidth: 220,
        display: "flex",
        flexDirection: "column",
        gap: 6,
      }}
    >
      <div style={{ display: "flex", gap: 6, alignItems: "center" }}>
        <Text variant="mediumSemiBold">{app.name}</Text>
        {isDefault && (
          <Text variant="small" codeVariant="codeGrey">
            (default)
          </Text>
        )}
        <span style={{ flex: 1 }} />
        {app.platforms.map((os) => (
          <OsIcon key={os} os={os} />
        ))}
      </div>
      <div style={{ display: "flex", gap: 6 }}>
        {!isDefault && <Button variant={ButtonVariant.action2} text="set as default" onClick={onSetDefault} />}
        <Button variant={ButtonVariant.action2} text="Edit" onClick={onEdit} />
        <Button
          variant={ButtonVariant.action2}
          text="Remove"
          disabled={isDefault}
          tooltip={isDefault ? "Can't remove deafult" : undefined}
          onClick={onRemove}
        />
      </div>
    </div>
  );
}
