// The app dialog's draft: its fields, the ids read from the build file, and the checked save.
import { useState } from "react";
import { joinPath } from "../../core/fileSystem";
import { type AppPathCache, type MobileApp, appToSave, buildFolderOf, mobileAppError } from "../../core/mobile/apps";
import { getMobileAppDetails } from "../../core/mobile/runner";
import { useMobileRunner } from "../runnerPort";
import { useProjectFs } from "../../workspace";

interface Fetched {
  package?: string;
  activities?: string[];
  bundleId?: string;
}

export function useMobileAppDraft(
  app: MobileApp | undefined,
  otherNames: string[],
  allowedOs: string[],
  cache: AppPathCache,
  onSave: (app: MobileApp) => void,
) {
  const pfs = useProjectFs();
  const runner = useMobileRunner();
  const [draft, setDraft] = useState<MobileApp>(app ?? { name: "", platforms: [...allowedOs] });
  const [tab, setTab] = useState(draft.platforms[0] ?? allowedOs[0] ?? "android");
  const [fetched, setFetched] = useState<Fetched>({});
  const [fetching, setFetching] = useState(false);
  const [error, setError] = useState("");
  const android = draft.android ?? {};
  const ios = draft.ios ?? {};
  const setAndroid = (a: Partial<typeof android>) => setDraft({ ...draft, android: { ...android, ...a } });
  const setIos = (i: Partial<typeof ios>) => setDraft({ ...draft, ios: { ...ios, ...i } });

  const fetchDetails = async () => {
    if (!pfs || !runner) return;
    const folder = buildFolderOf(cache, tab);
    if (!folder) return setError("Set App path to read the app details!");
    let name: string | undefined;
    if (tab === "android") {
      if (!android.apkFileName?.trim().endsWith(".apk")) return setError("Enter valid APK file name to fetch details!");
      name = android.apkFileName.trim();
    } else {
      name = ios.appFileName?.trim() || ios.ipaFileName?.trim();
      if (!name) return setError("Enter valid app / ipa file name to fetch details!");
    }
    const path = joinPath(folder, name);
    if (!(await pfs.exists(path))) return setError(`File ${path} does not exist!`);
    setError("");
    setFetching(true);
    const r = await getMobileAppDetails(runner, path, tab);
    setFetching(false);
    if (!r.success) return setError(r.error);
    if (tab === "android") {
      setFetched({ ...fetched, package: r.data.package_id, activities: r.data.activities });
      if (r.data.activities?.length) setAndroid({ activity: r.data.activities[0] });
    } else setFetched({ ...fetched, bundleId: r.data.bundleId });
  };

  const save = () => {
    const merged: MobileApp = {
      ...draft,
      name: draft.name.trim(),
      android: { ...android, ...(fetched.package ? { package: fetched.package } : {}) },
      ios: { ...ios, ...(fetched.bundleId ? { bundleId: fetched.bundleId } : {}) },
    };
    const reason = mobileAppError(merged, otherNames);
    if (reason) return setError(reason);
    onSave(appToSave(merged));
  };

  return {
    draft,
    setDraft,
    tab,
    setTab,
    fetched,
    setFetched,
    fetching,
    error,
    setError,
    android,
    ios,
    setAndroid,
    setIos,
    fetchDetails,
    save,
  };
}
