// "Mobile App:": one of the project's apps, defaulting to the given one, else the default.
import { useEffect, useState } from "react";
import { FileType } from "../../core/fileTypes";
import { type MobileAppsFile, defaultAppName, mobileAppsPath, readMobileApps } from "../../core/mobile/apps";
import { Dropdown, Link, Text } from "../../kit";
import { useFileOpen, useProject, useProjectFs } from "../../workspace";

export function useMobileApps(): MobileAppsFile | undefined {
  const pfs = useProjectFs();
  const project = useProject();
  const [file, setFile] = useState<MobileAppsFile | undefined>(undefined);
  useEffect(() => {
    if (pfs)
      void readMobileApps(pfs, mobileAppsPath(project.path)).then((r) => setFile(r.success ? r.data : { apps: [] }));
  }, [pfs, project.path]);
  return file;
}

export function OpenMobileAppsLink() {
  const project = useProject();
  const { onFileOpen } = useFileOpen();
  return (
    <Link
      onClick={() =>
        onFileOpen({ name: "Mobile Apps", path: mobileAppsPath(project.path), type: FileType.MOBILE_APPS })
      }
    >
      Environments &gt; Mobile Apps
    </Link>
  );
}

export default function MobileAppPicker({
  app,
  onChange,
  label = "Mobile App:",
}: {
  app?: string;
  onChange: (app: string) => void;
  label?: string;
}) {
  const file = useMobileApps();
  if (!file) return <Text variant="small">Loading...</Text>;
  const names = file.apps.map((a) => a.name);
  const current = app && names.includes(app) ? app : defaultAppName(file);
  return (
    <div data-testid="mobile-app-picker" style={{ display: "flex", alignItems: "center", gap: 8 }}>
      <Text variant="mediumSemiBold">{label}</Text>
      {names.length === 0 ? (
        <span>
          <Text variant="medium">No App present! Add app in </Text>
          <OpenMobileAppsLink />
        </span>
      ) : (
        <Dropdown width={220} placeholder="Pick an app" current={current} options={names} onOptionChange={onChange} />
      )}
    </div>
  );
}
