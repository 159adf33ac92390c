// Reads of the project's mobile files shared by the profile, app and device screens.
import { useEffect, useState } from "react";
import { type MobileAppPreference, mobileAppPreference } from "../core/mobile/vocabulary";
import { ProjectPreferenceKind, readProjectPreference } from "../core/project";
import type { ProjectFs } from "../core/projectFs";
import { useProject, useProjectFs } from "../workspace";

export async function readMobilePreference(pfs: ProjectFs, projectPath: string): Promise<MobileAppPreference> {
  return mobileAppPreference(await readProjectPreference(pfs, ProjectPreferenceKind.MOBILEAPP, projectPath));
}

/** The project's `mobile-app` preference with its defaults; undefined while it is read. */
export function useMobilePreference(): MobileAppPreference | undefined {
  const pfs = useProjectFs();
  const project = useProject();
  const [pref, setPref] = useState<MobileAppPreference | undefined>(undefined);
  useEffect(() => {
    if (pfs) void readMobilePreference(pfs, project.path).then(setPref);
  }, [pfs, project.path]);
  return pref;
}
