// The run dialog's profile: read from the user's or project's default into the temporary one, each
// edit written after the last, a saved profile picked, the app cache kept, and the run started.
import { type ComponentProps, useContext, useEffect, useRef, useState } from "react";
import { defaultEnvironmentOf, readEnvironmentFile } from "../../core/constants";
import { isPathSegment } from "../../core/pathSegment";
import type { FileEntry } from "../../core/fileTypes";
import { type AppPathCache, AppPathCacheStore, buildFolderOf } from "../../core/mobile/apps";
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
import { useMobilePreference } from "../projectData";
import { type Slots, UserPreferenceContext, useProject, useProjectFs, useRunState } from "../../workspace";

// What the slot hands it, and what the recorder's own use of the dialog adds.
export type MobileRunDialogProps = ComponentProps<Slots["MobileRunDialog"]> & {
  recorderMode?: boolean;
  recorderLabel?: string;
  onAppPicked?: (app: string) => void;
};

const TYPE_WORDS: Record<string, string> = { web: "web", api: "API", mobile: "mobile" };

export function useMobileRunDialog(props: MobileRunDialogProps) {
  const { testType, recorderMode } = props;
  const pfs = useProjectFs();
  const project = useProject();
  const run = useRunState();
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

  return {
    testType,
    recorderMode,
    project,
    run,
    userPreference,
    updateUserPreference,
    allowed,
    agent,
    mobile,
    file,
    profile,
    environments,
    error,
    setError,
    fatal,
    picking,
    setPicking,
    asDefault,
    setAsDefault,
    cache,
    app,
    setApp,
    shown,
    os,
    edit,
    pickSaved,
    updateCache,
    md,
    cloudDevices,
    useLocal,
    disabled,
    start,
  };
}
