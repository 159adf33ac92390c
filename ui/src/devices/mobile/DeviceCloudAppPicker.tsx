// "Choose App Version available in cloud:": per app of the test, one of its uploaded versions.
import { useEffect, useState } from "react";
import { FileType } from "../../core/fileTypes";
import type { AppPathCache } from "../../core/mobile/apps";
import {
  type CloudApp,
  cloudVersionsOf,
  deviceCloudPath,
  listDeviceCloudApps,
  readDeviceClouds,
} from "../../core/mobile/deviceCloud";
import { Dropdown, Link, Text } from "../../kit";
import { useFileOpen, useProject, useProjectFs } from "../../workspace";
import { OpenMobileAppsLink, useMobileApps } from "./MobileAppPicker";

type State = { kind: "loading" } | { kind: "error"; text: string } | { kind: "ready"; apps: CloudApp[] };

export function DeviceCloudAppPicker({
  os,
  deviceCloud,
  cache,
  appName,
  onChoose,
}: {
  os: string;
  deviceCloud?: string;
  cache: AppPathCache;
  appName?: string;
  onChoose: (appName: string, version: string) => void;
}) {
  const pfs = useProjectFs();
  const project = useProject();
  const { onFileOpen } = useFileOpen();
  const apps = useMobileApps();
  const [state, setState] = useState<State>({ kind: "loading" });
  useEffect(() => {
    if (!pfs) return;
    let live = true;
    setState({ kind: "loading" });
    void (async () => {
      const clouds = await readDeviceClouds(pfs, deviceCloudPath(project.path));
      const c = clouds.success ? clouds.data.find((x) => x.name === deviceCloud) : undefined;
      if (!c) return live && setState({ kind: "error", text: "Pick Device Cloud!" });
      const r = await listDeviceCloudApps(pfs.env.commands, c.type, c.config, os, "");
      if (!live) return;
      setState(
        r.success
          ? { kind: "ready", apps: r.data }
          : { kind: "error", text: r.error || "Error reading apps from Device Cloud!" },
      );
    })();
    return () => {
      live = false;
    };
  }, [pfs, project.path, deviceCloud, os]);

  if (state.kind === "loading" || !apps) return <Text variant="small">Reading apps from device cloud...</Text>;
  if (state.kind === "error")
    return (
      <Text variant="small" codeVariant="codeRed">
        {state.text}
      </Text>
    );
  const wanted = appName
    ? apps.apps.filter((a) => a.name === appName)
    : apps.apps.filter((a) => a.platforms.includes(os));
  const chosen = (os === "ios" ? cache.iosAppVersions : cache.androidAppVersions) ?? [];
  const openClouds = () =>
    onFileOpen({ name: "Device Cloud", path: deviceCloudPath(project.path), type: FileType.DEVICE_CLOUD });
  return (
    <div data-testid="cloud-app-picker" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <Text variant="mediumSemiBold">Choose App Version available in cloud:</Text>
      {wanted.length === 0 && (
        <span>
          <Text variant="medium">No App present! Add app in </Text>
          <OpenMobileAppsLink />
        </span>
      )}
      {wanted.map((a) => {
        const versions = cloudVersionsOf(state.apps, os, a.name);
        return (
          <div key={a.name} style={{ display: "flex", alignItems: "center", gap: 8 }}>
            <Text variant="medium">{`${a.name}:`}</Text>
            {versions.length === 0 ? (
              <span>
                <Text variant="medium">{`No App Version available for app ${a.name} present! Upload App in `}</Text>
                <Link onClick={openClouds}>Environments &gt; Device Cloud</Link>
              </span>
            ) : (
              <Dropdown
                width={180}
                placeholder="App Version"
                current={chosen.find((c) => c.appName === a.name)?.version}
                options={versions}
                onOptionChange={(v) => onChoose(a.name, v)}
              />
            )}
          </div>
        );
      })}
    </div>
  );
}
