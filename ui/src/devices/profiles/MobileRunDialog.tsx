// "Edit config and run": the user's (or project's) default profile copied to the temporary one,
// edited in place, then handed to the run. In recorder mode it picks a device instead.
import { useContext, useEffect, useRef, useState } from "react";
import { defaultEnvironmentOf, readEnvironmentFile } from "../../core/constants";
import { isPathSegment } from "../../core/debugLog";
import type { FileEntry } from "../../core/fileTypes";
import { type AppPathCache, AppPathCacheStore, buildFolderOf, chooseCloudAppVersion } from "../../core/mobile/apps";
import { DeviceSelection, mobileDevicesOf, profileChange, withAllowedMobileOs } from "../../core/runProfileForm";
import {
  ExecutionLocation,
  type RunProfile,
  type RunProfileFile,
  INVALID_PROJECT_ID,
  RunProfiles,
  readRunProfile,
  readStartingProfile,
  saveAsDefaultRunProfile,
  tempRunProfile,
} from "../../core/runProfiles";
import {
  Button,
  ButtonVariant,
  Checkbox,
  Dropdown,
  Link,
  MessageBar,
  Spinner,
  Text,
  runButtonStyle,
  useTheme,
} from "../../kit";
import { useMobilePreference } from "../projectData";
import { FileSelectDialog, UserPreferenceContext, useProject, useProjectFs, useRunState } from "../../workspace";
import { DialogFrame } from "../../kit/DialogFrame";
import { DeviceCloudAppPicker } from "../mobile/DeviceCloudAppPicker";
import MobileAppPicker, { OpenMobileAppsLink } from "../mobile/MobileAppPicker";
import { RunProfileForm } from "./RunProfileForm";

export interface MobileRunDialogProps {
  testType: string;
  allowedMobileOs?: string[];
  onDismiss: () => void;
  onRun: (profilePath: string, mobileOs?: string) => void;
  /** The test's own app, when it names one. */
  app?: string;
  appCache?: AppPathCache;
  onCacheUpdate?: (cache: AppPathCache) => void;
  recorderMode?: boolean;
  recorderLabel?: string;
  onAppPicked?: (app: string) => void;
}

const TYPE_WORDS: Record<string, string> = { web: "web", api: "API", mobile: "mobile" };

export default function MobileRunDialog(props: MobileRunDialogProps) {
  const { testType, recorderMode } = props;
  const pfs = useProjectFs();
  const project = useProject();
  const run = useRunState();
  const palette = useTheme();
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const pref = useMobilePreference();
  const allowed = props.allowedMobileOs?.length ? props.allowedMobileOs : (pref?.os ?? ["android", "ios"]);
  const agent = project.mode === "agent";
  const mobile = testType === "mobile";

  const [file, setFile] = useState<RunProfileFile | undefined>(undefined);
  const [profile, setProfile] = useState<RunProfile | undefined>(undefined);
  const [environments, setEnvironments] = useState<string[]>([]);
  const [error, setError] = useState("");
  const [fatal, setFatal] = useState("");
  const [picking, setPicking] = useState(false);
  const [asDefault, setAsDefault] = useState(false);
  const [cache, setCache] = useState<AppPathCache>(props.appCache ?? {});
  const [app, setApp] = useState(props.app);
  const writes = useRef(Promise.resolve());

  useEffect(() => {
    if (!pfs) return;
    // The form shows as soon as the profile is read; the copy to the temporary profile, the app
    // cache and the environments follow in parallel (a run waits for the copy).
    void (async () => {
      if (!isPathSegment(project.id)) return setFatal(`Error accessing Kestrion folder - ${INVALID_PROJECT_ID}`);
      // The user's and the project's defaults are read at once; the first present one wins.
      const start = await readStartingProfile(pfs, project.path, project.id, testType);
      const fresh = start.error === undefined ? { runLocation: ExecutionLocation.LOCAL } : {};
      const p: RunProfile = { ...(start.profile ?? fresh), testType };
      setFile({ name: start.name, path: RunProfiles.temp(pfs.env.appDataDir, project.id, testType) });
      setProfile(p);
      if (start.error !== undefined) setError(start.error);
      writes.current = writes.current.then(async () => {
        const temp = await tempRunProfile(pfs, p, project.id, testType);
        if (!temp.success) setFatal(`Error accessing Kestrion folder - ${temp.error}`);
      });
    })();
    if (!props.appCache && mobile)
      void AppPathCacheStore.read(pfs, project.id).then((c) => c.success && setCache(c.data));
    if (!agent)
      void readEnvironmentFile(pfs, project.path).then((envs) => {
        if (!envs.success) return;
        setEnvironments(envs.data.environments.map((e) => e.name));
        const d = defaultEnvironmentOf(envs.data);
        if (!userPreference.environment && d)
          void updateUserPreference((latest) => ({ ...latest, environment: d }), false);
      });
    // Read once when the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pfs]);

  if (fatal)
    return (
      <DialogFrame title="Edit config and run" onDismiss={props.onDismiss} width={560} testId="mobile-run-dialog">
        <div style={{ padding: 16 }}>
          <MessageBar type="error">{fatal}</MessageBar>
        </div>
      </DialogFrame>
    );

  const shown = profile ? withAllowedMobileOs(profile, allowed) : undefined;
  const os = shown?.mobileOs ?? allowed[0];

  const edit = (next: RunProfile) => {
    if (!pfs || !shown) return;
    const changed = profileChange(shown, next, testType);
    if (!changed) return;
    const fixed = withAllowedMobileOs(changed, allowed);
    const old = profile;
    setProfile(fixed);
    writes.current = writes.current.then(async () => {
      const w = await tempRunProfile(pfs, fixed, project.id, testType);
      if (w.success) {
        setFile(w.data);
        setError("");
      } else {
        setProfile(old);
        setError(`Error writing to file! ${w.error}`);
      }
    });
  };

  const pickSaved = async (entry: FileEntry) => {
    setPicking(false);
    if (!pfs) return;
    const r = await readRunProfile(pfs, entry.path);
    if (!r.success) return setError(r.error);
    const type = r.data.testType ?? project.automationTypes[0];
    if (type !== testType)
      return setError(`Selected profile is not configured for ${TYPE_WORDS[testType] ?? testType} tests!`);
    setError("");
    setProfile(r.data);
    setFile({ name: entry.name.replace(/\.profile\.vqmx$/, ""), path: entry.path });
  };

  const updateCache = async (update: Partial<AppPathCache>) => {
    if (!pfs) return;
    const old = cache;
    setCache({ ...cache, ...update });
    const r = await AppPathCacheStore.update(pfs, project.id, update);
    if (r.success) {
      setCache(r.data);
      props.onCacheUpdate?.(r.data);
    } else {
      // The choice did not reach the disk: show what the run would really use.
      setCache(old);
      setError(`Error writing to file! ${r.error}`);
    }
  };

  const md = shown ? mobileDevicesOf(shown) : undefined;
  const cloudDevices = mobile && md?.type === DeviceSelection.DEVICE_CLOUD;
  const useLocal = !cloudDevices || cache.useLocalApp === true;
  const versions = (os === "ios" ? cache.iosAppVersions : cache.androidAppVersions) ?? [];
  const appMissing = mobile && (useLocal ? !buildFolderOf(cache, os) : versions.length === 0);
  const disabled = !shown || run.isRunning || appMissing;

  const start = async () => {
    if (!file || !pfs) return;
    await writes.current;
    if (asDefault && !recorderMode) {
      const r = await saveAsDefaultRunProfile(pfs, file.path, project.id, testType);
      if (!r.success) return setError(r.error);
    }
    if (recorderMode && app) props.onAppPicked?.(app);
    props.onRun(file.path, mobile ? os : shown?.mobileOs);
  };

  return (
    <DialogFrame
      title={recorderMode ? "Choose device / emulator" : "Edit config and run"}
      onDismiss={props.onDismiss}
      width={860}
      testId="mobile-run-dialog"
    >
      <div
        style={{
          padding: "4px 18px 14px",
          display: "flex",
          flexDirection: "column",
          gap: 10,
          maxHeight: "80vh",
          overflowY: "auto",
        }}
      >
        {recorderMode && !props.app && mobile && <MobileAppPicker app={app} onChange={setApp} />}
        {!recorderMode && (
          <div
            style={{ display: "flex", gap: 24, alignItems: "center", flexWrap: "wrap" }}
            data-testid="run-dialog-header"
          >
            <span style={{ display: "inline-flex", gap: 6, alignItems: "center" }}>
              <Text variant="mediumSemiBold">Profile:</Text>
              <span data-testid="run-dialog-profile">
                <Text variant="medium">{file?.name ?? ""}</Text>
              </span>
              <Link onClick={() => setPicking(true)}>open saved profile</Link>
            </span>
            {!agent && (
              <span style={{ display: "inline-flex", gap: 6, alignItems: "center" }}>
                <Text variant="mediumSemiBold">Environment:</Text>
                <Dropdown
                  width={180}
                  current={userPreference.environment || undefined}
                  options={environments}
                  onOptionChange={(environment) =>
                    void updateUserPreference((latest) => ({ ...latest, environment }), false)
                  }
                />
              </span>
            )}
          </div>
        )}
        {error && (
          <MessageBar type="error" onDismiss={() => setError("")}>
            {error}
          </MessageBar>
        )}
        {!shown ? (
          <Spinner label="Loading..." />
        ) : (
          <RunProfileForm
            profile={shown}
            onChange={edit}
            testTypes={project.automationTypes}
            allowedMobileOs={allowed}
            hideMetaInfo
            recorderMode={recorderMode}
            agent={agent}
          />
        )}
        {shown && mobile && (
          <div
            data-testid="run-dialog-app"
            style={{
              borderTop: `1px solid ${palette.lineGrey}`,
              paddingTop: 8,
              display: "flex",
              flexDirection: "column",
              gap: 8,
            }}
          >
            {cloudDevices && (
              <TwoWayToggle
                left="Use app build from this machine"
                right="Use cloud uploaded app"
                leftOn={cache.useLocalApp === true}
                onChange={(useLocalApp) => void updateCache({ useLocalApp })}
              />
            )}
            {!useLocal ? (
              <DeviceCloudAppPicker
                os={os}
                deviceCloud={md?.deviceCloud}
                cache={cache}
                appName={props.app ?? (recorderMode ? app : undefined)}
                onChoose={(appName, version) => void updateCache(chooseCloudAppVersion(cache, os, appName, version))}
              />
            ) : (
              !buildFolderOf(cache, os) && (
                <span>
                  <Text variant="medium" codeVariant="codeOrange">
                    Set the mobile apps folder to run the test!{" "}
                  </Text>
                  <OpenMobileAppsLink />
                </span>
              )
            )}
          </div>
        )}
        <div style={{ display: "flex", justifyContent: "flex-end", alignItems: "center", gap: 12 }}>
          {!recorderMode && <Checkbox label="Set as my default" checked={asDefault} onChange={setAsDefault} />}
          <Button
            text={recorderMode ? (props.recorderLabel ?? "Start") : "RUN"}
            dataTestId="run-dialog-run"
            iconProps={{ name: "action-run" }}
            styles={runButtonStyle(palette)}
            disabled={disabled}
            onClick={() => void start()}
          />
        </div>
      </div>
      {picking && (
        <FileSelectDialog project={project} onSelect={(e) => void pickSaved(e)} onDismiss={() => setPicking(false)} />
      )}
    </DialogFrame>
  );
}

export function TwoWayToggle({
  left,
  right,
  leftOn,
  onChange,
}: {
  left: string;
  right: string;
  leftOn: boolean;
  onChange: (leftOn: boolean) => void;
}) {
  return (
    <div data-testid="two-way-toggle" style={{ display: "inline-flex", gap: 4 }}>
      <Button
        variant={leftOn ? ButtonVariant.primary : ButtonVariant.secondary}
        text={left}
        onClick={() => onChange(true)}
      />
      <Button
        variant={leftOn ? ButtonVariant.secondary : ButtonVariant.primary}
        text={right}
        onClick={() => onChange(false)}
      />
    </div>
  );
}
