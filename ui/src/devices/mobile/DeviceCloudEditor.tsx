// The device-cloud connections file: one card per connection with its credentials (kept in
// their protected form), data centre and the apps uploaded to it.
import { type ReactNode, useCallback, useEffect, useRef, useState } from "react";
import type { FileEntry } from "../../core/fileTypes";
import { defaultAppName } from "../../core/mobile/apps";
import {
  type CloudApp,
  type DeviceCloudConnection,
  DeviceCloudProvider,
  DeviceCloudProviderLabel,
  PCLOUDY_DATA_CENTERS,
  deleteDeviceCloudApp,
  listDeviceCloudApps,
  checkDeviceCloudConfig,
  newConnection,
  readDeviceClouds,
} from "../../core/mobile/deviceCloud";
import {
  Button,
  ButtonVariant,
  ConfirmDialog,
  Dropdown,
  Icon,
  MessageBar,
  OsIcon,
  Spinner,
  Text,
  TextInput,
  useTheme,
  useChangeEffect,
} from "../../kit";
import { useMobilePreference } from "../projectData";
import { useProjectFs, useFileEditor } from "../../workspace";
import { CellEditor } from "../../kit/CellEditor";
import MobileAppPicker, { useMobileApps } from "./MobileAppPicker";

export default function DeviceCloudEditor({ file }: { file: FileEntry }) {
  const editor = useFileEditor<DeviceCloudConnection[]>({
    file,
    read: (p, f) => readDeviceClouds(p, f.path),
    write: (p, f, content) => p.writeJsonFile(content, f.path, true),
  });
  const [removing, setRemoving] = useState<number | undefined>(undefined);
  if (editor.status === "error")
    return (
      <div style={{ padding: 12 }}>
        <MessageBar type="error">{editor.error}</MessageBar>
      </div>
    );
  if (editor.status === "loading" || !editor.content) return <Spinner label="Loading..." />;
  const list = editor.content;
  const put = (i: number, c: DeviceCloudConnection) => void editor.change(list.map((x, j) => (j === i ? c : x)));
  return (
    <div
      data-testid="device-cloud-editor"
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
      <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
        <Text variant="mediumSemiBold">Device Cloud Connections:</Text>
        {Object.values(DeviceCloudProvider).map((p) => (
          <Button
            key={p}
            variant={ButtonVariant.action2}
            text={`+ Add ${DeviceCloudProviderLabel[p]} Connection`}
            dataTestId={`add-${p}`}
            onClick={() => void editor.change([...list, newConnection(p)])}
          />
        ))}
      </div>
      {list.length === 0 && (
        <Text variant="medium" codeVariant="codeGrey">
          No Device Cloud Settings added yet. (Add a Device Cloud configuration to run the tests on cloud device.)
        </Text>
      )}
      {list.map((c, i) => (
        <DeviceCloudConnectionCard
          key={i}
          connection={c}
          onChange={(next) => put(i, next)}
          onRemove={() => setRemoving(i)}
        />
      ))}
      {removing !== undefined && (
        <ConfirmDialog
          message="Are you sure you want to remove the device cloud config? Changes can't be undone."
          action="Remove"
          isActionRed
          onCancel={() => setRemoving(undefined)}
          onConfirm={() => {
            const i = removing;
            setRemoving(undefined);
            void editor.change(list.filter((_, j) => j !== i));
          }}
        />
      )}
    </div>
  );
}

function Labelled({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div style={{ display: "grid", gridTemplateColumns: "190px 1fr", alignItems: "center", gap: 8 }}>
      <Text variant="medium">{label}</Text>
      <div>{children}</div>
    </div>
  );
}

export function DeviceCloudConnectionCard({
  connection: c,
  onChange,
  onRemove,
}: {
  connection: DeviceCloudConnection;
  onChange: (c: DeviceCloudConnection) => void;
  onRemove: () => void;
}) {
  const palette = useTheme();
  const pcloudy = c.type === DeviceCloudProvider.PCLOUDY;
  const [name, setName] = useState(c.name);
  useChangeEffect(() => setName(c.name), [c.name]);
  const setConfig = (patch: Partial<DeviceCloudConnection["config"]>) =>
    onChange({ ...c, config: { ...c.config, ...patch } });
  return (
    <div
      data-testid="device-cloud-connection"
      style={{
        border: `1px solid ${palette.lineGrey}`,
        borderRadius: 8,
        padding: 12,
        display: "flex",
        flexDirection: "column",
        gap: 8,
      }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <Icon name={pcloudy ? "brand-pcloudy" : "brand-browserstack"} size={18} />
        <Text variant="mediumSemiBold">{DeviceCloudProviderLabel[c.type]}</Text>
        <span style={{ flex: 1 }} />
        <Button variant={ButtonVariant.action2} text="Remove" onClick={onRemove} />
      </div>
      <Labelled label="Name:">
        <TextInput
          value={name}
          onChange={setName}
          onBlur={(v) => v !== c.name && onChange({ ...c, name: v })}
          width={260}
        />
      </Labelled>
      <Labelled label={pcloudy ? "PCloudy Username" : "BrowserStack Username"}>
        <CellEditor
          value={c.config.userName}
          cellType="value"
          isSecrets
          firstRow
          firstColumn
          width={260}
          validate={() => undefined}
          ariaLabel="user name"
          onUpdate={(userName) => setConfig({ userName })}
        />
      </Labelled>
      <Labelled label={pcloudy ? "PCloudy API key" : "BrowserStack Access key"}>
        <CellEditor
          value={c.config.accessKey}
          cellType="value"
          isSecrets
          firstRow
          firstColumn
          width={260}
          validate={() => undefined}
          ariaLabel="access key"
          onUpdate={(accessKey) => setConfig({ accessKey })}
        />
      </Labelled>
      {pcloudy && (
        <Labelled label="Data Center:">
          <Dropdown
            width={260}
            placeholder="Select Data Center"
            current={c.config.dataCenter ?? "India"}
            options={[...PCLOUDY_DATA_CENTERS]}
            onOptionChange={(dataCenter) => setConfig({ dataCenter })}
          />
        </Labelled>
      )}
      {pcloudy && c.config.dataCenter === "Private" && (
        <Labelled label="PCloudy URL:">
          <TextInput
            defaultValue={c.config.privateUrl ?? ""}
            placeHolder="Enter your PCloudy URL"
            width={260}
            onBlur={(privateUrl) => privateUrl !== (c.config.privateUrl ?? "") && setConfig({ privateUrl })}
          />
        </Labelled>
      )}
      <CloudApps connection={c} />
    </div>
  );
}

function CloudApps({ connection: c }: { connection: DeviceCloudConnection }) {
  const pfs = useProjectFs();
  const pref = useMobilePreference();
  const [apps, setApps] = useState<CloudApp[] | undefined>(undefined);
  const [status, setStatus] = useState("");
  const [error, setError] = useState("");
  const [app, setApp] = useState<string | undefined>(undefined);
  const [version, setVersion] = useState("");
  const [deleting, setDeleting] = useState<CloudApp | undefined>(undefined);
  const projectApps = useMobileApps();
  // The picker shows the default app until another is chosen; the upload takes what it shows.
  const chosen = app ?? (projectApps ? defaultAppName(projectApps) : undefined);
  const configKey = JSON.stringify(c.config) + c.type;
  // A new connection's empty credentials are not an error until one of them was edited.
  const shownKey = useRef(configKey);

  const list = useCallback(async () => {
    if (!pfs) return;
    const blank = !c.config.userName?.trim() && !c.config.accessKey?.trim();
    if (configKey === shownKey.current && (blank || !checkDeviceCloudConfig(c.type, c.config).success)) {
      setApps(undefined);
      setError("");
      return;
    }
    shownKey.current = "";
    setStatus("Loading...");
    const r = await listDeviceCloudApps(pfs.env.commands, c.type, c.config);
    setStatus("");
    if (r.success) {
      setApps(r.data);
      setError("");
    } else {
      setApps([]);
      setError(r.error);
    }
    // The connection is read through its key.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pfs, configKey]);
  useEffect(() => void list(), [list]);

  const upload = async (os: string) => {
    if (!pfs) return;
    const { open } = await import("../../platform/dialog");
    const path = await open({ title: "Choose APK", filters: [{ name: "APK file", extensions: ["apk", "ipa"] }] });
    if (!path) return;
    setStatus("Uploading...");
    const { uploadAppToDeviceCloud } = await import("../../core/mobile/deviceCloud");
    const r = await uploadAppToDeviceCloud(pfs, path, os, chosen || "default", version, c.type, c.config);
    if (!r.success) {
      setStatus("");
      return setError(r.error);
    }
    await list();
  };
  const remove = async (a: CloudApp) => {
    setDeleting(undefined);
    if (!pfs) return;
    setStatus("Updating...");
    const r = await deleteDeviceCloudApp(pfs.env.commands, c.type, c.config, a);
    if (!r.success) {
      setStatus("");
      return setError(r.error);
    }
    await list();
  };

  return (
    <div data-testid="cloud-apps" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <Text variant="mediumSemiBold">Apps:</Text>
      {error && (
        <MessageBar type="error" onDismiss={() => setError("")}>
          {error}
        </MessageBar>
      )}
      <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap" }}>
        <MobileAppPicker app={chosen} onChange={setApp} label="Upload App :" />
        {c.type === DeviceCloudProvider.PCLOUDY && (
          <TextInput value={version} onChange={setVersion} placeHolder="App Version" width={120} />
        )}
        {(pref?.os ?? []).map((os) => (
          <Button
            key={os}
            variant={ButtonVariant.secondary}
            text={os === "ios" ? "Upload IPA" : "Upload APK"}
            dataTestId={`upload-${os}`}
            disabled={status !== "" || !chosen}
            onClick={() => void upload(os)}
          />
        ))}
      </div>
      {status && <Spinner label={status} />}
      {apps && <CloudAppsTable apps={apps} onDelete={setDeleting} />}
      {deleting && (
        <ConfirmDialog
          message={`Are you sure you want to remove the app ${deleting.fileName} from cloud? Changes can't be undone!`}
          action="Remove"
          isActionRed
          onCancel={() => setDeleting(undefined)}
          onConfirm={() => void remove(deleting)}
        />
      )}
    </div>
  );
}

export function CloudAppsTable({ apps, onDelete }: { apps: CloudApp[]; onDelete: (a: CloudApp) => void }) {
  const palette = useTheme();
  if (apps.length === 0)
    return (
      <Text variant="small" codeVariant="codeGrey">
        No apps uploaded yet.
      </Text>
    );
  const cell = { padding: "4px 8px", borderBottom: `1px solid ${palette.lineGrey}` };
  return (
    <table data-testid="cloud-apps-table" style={{ borderCollapse: "collapse", width: "100%", maxWidth: 720 }}>
      <thead>
        <tr>
          {["App", "OS", "File", "Version", ""].map((h) => (
            <th key={h} style={{ ...cell, textAlign: "left" }}>
              <Text variant="smallSemiBold">{h}</Text>
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {apps.map((a, i) => (
          <tr key={a.fileName + i} data-testid="cloud-app-row">
            <td style={cell}>
              <Text variant="small">{a.name}</Text>
            </td>
            <td style={cell}>
              <OsIcon os={a.os} />
            </td>
            <td style={cell}>
              <Text variant="small">{a.fileName}</Text>
            </td>
            <td style={cell}>
              <Text variant="small">{a.version}</Text>
            </td>
            <td style={cell}>
              <Button
                variant={ButtonVariant.icon2}
                tooltip="Remove app"
                iconProps={{ name: "action-delete" }}
                onClick={() => onDelete(a)}
              />
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
