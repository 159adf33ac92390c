// Picks a device profile (and app) for mobile recording and element picking.
import { useEffect, useState } from "react";
import {
  type AppPathCache,
  AppPathCacheStore,
  defaultAppName,
  mobileAppsPath,
  readMobileApps,
} from "../../core/mobile/apps";
import { allowedOsOf } from "../../core/mobile/vocabulary";
import { readRunProfile } from "../../core/runProfiles";
import { Spinner } from "../../kit";
import { readMobilePreference } from "../projectData";
import { DialogFrame } from "../../kit/DialogFrame";
import { useProject, useProjectFs } from "../../workspace";
import MobileRunDialog from "./MobileRunDialog";

export interface ProfilePickerDialogProps {
  title: string;
  allowedOs: string[];
  /** `profile` is the chosen profile's path; `app` the app's name. */
  onPicked: (choice: { os: string; profile?: unknown; app?: unknown }) => void;
  onDismiss: () => void;
  app?: string;
}

interface Loaded {
  allowed: string[];
  cache: AppPathCache;
  app?: string;
}

export default function ProfilePickerDialog({ title, allowedOs, onPicked, onDismiss, app }: ProfilePickerDialogProps) {
  const pfs = useProjectFs();
  const project = useProject();
  const [loaded, setLoaded] = useState<Loaded | undefined>(undefined);
  useEffect(() => {
    if (!pfs) return;
    void (async () => {
      const allowed = allowedOsOf(allowedOs, await readMobilePreference(pfs, project.path));
      const c = await AppPathCacheStore.read(pfs, project.id);
      let chosen = app;
      if (!chosen) {
        const apps = await readMobileApps(pfs, mobileAppsPath(project.path));
        chosen = apps.success ? defaultAppName(apps.data) : undefined;
      }
      setLoaded({ allowed, cache: c.success ? c.data : {}, app: chosen });
    })();
    // Read once when the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pfs]);

  if (!loaded)
    return (
      <DialogFrame title={title} onDismiss={onDismiss} width={420} testId="profile-picker-loading">
        <div style={{ padding: 24 }}>
          <Spinner label="Loading devices..." />
        </div>
      </DialogFrame>
    );
  let appName = loaded.app;
  return (
    <MobileRunDialog
      testType="mobile"
      allowedMobileOs={loaded.allowed}
      appCache={loaded.cache}
      app={app}
      recorderMode
      recorderLabel={title}
      onAppPicked={(a) => (appName = a)}
      onDismiss={onDismiss}
      onRun={(profilePath, os) => {
        void (async () => {
          let chosenOs = os && loaded.allowed.includes(os) ? os : loaded.allowed[0];
          if (pfs && !os) {
            const r = await readRunProfile(pfs, profilePath);
            if (r.success && r.data.mobileOs && loaded.allowed.includes(r.data.mobileOs)) chosenOs = r.data.mobileOs;
          }
          onPicked({ os: chosenOs, profile: profilePath, app: appName });
        })();
      }}
    />
  );
}
