// The installer wired to the native side: files through the shell's fs service, programs
// through the command service, archives through `download_file`, versions through the web
// service.
import { COMPANION_PROGRAMS } from "../../core/companions";
import { downloadOs } from "../../core/fileTypes";
import {
  CompanionInstaller,
  type CompanionStatus,
  InstallState,
  SetupMessage,
  type SetupNotice,
  fetchExpectedVersions,
} from "../../core/install";
import { serviceConfig } from "../../core/web/serviceConfig";
import { executeCompanion } from "../../platform/companions";
import { commands } from "../../platform/commands";
import { arch, getAppVersion, platform } from "../../platform/os";
import { appDataDir } from "../../platform/path";
import { ShellFileSystem } from "../../platform/projectFsAdapter";
import { webClient } from "../../workspace";
import { followDownloads } from "./downloads";

let installer: Promise<CompanionInstaller> | null = null;

/** One installer per page, so that its writes of the version file stay in order. */
export function companionInstaller(): Promise<CompanionInstaller> {
  installer ??= (async () => {
    const [dataDir, os, appVersion] = await Promise.all([
      appDataDir(),
      Promise.all([platform(), arch()]).then(([p, a]) => downloadOs(p, a)),
      getAppVersion(),
    ]);
    return new CompanionInstaller({
      fs: new ShellFileSystem(),
      appDataDir: dataDir,
      downloadOs: os,
      appVersion,
      packageStoreUrl: serviceConfig().s3BucketUrl,
      execute: async (program, args, cwd) => {
        const run = await executeCompanion(program, args, cwd);
        if (!run.success) throw new Error(run.error);
        return run.data;
      },
      download: async (request) => {
        const reply = await commands.call("download_file", { ...request });
        return reply.success && reply.data === true;
      },
      fetchVersions: () =>
        fetchExpectedVersions(
          (path, params) => webClient.webRequest("get", path, { auth: "no_auth", retry: false, params }),
          appVersion,
        ),
    });
  })();
  installer.catch(() => {
    installer = null;
  });
  return installer;
}

export async function setupCompanions(update: (rows: CompanionStatus[], notice?: SetupNotice) => void): Promise<void> {
  let inst: CompanionInstaller;
  try {
    inst = await companionInstaller();
  } catch (e) {
    console.error("The companion installer could not start:", e);
    update(
      COMPANION_PROGRAMS.map((dependency) => ({ dependency, status: InstallState.INSTALL_FAIL, completed: false })),
      { error: SetupMessage.GENERIC },
    );
    return;
  }
  await followDownloads();
  await inst.setupCompanions(update);
}

/** True when all four programs answer their version probe. */
export async function companionsReady(): Promise<boolean> {
  try {
    return await (await companionInstaller()).companionsReady();
  } catch {
    return false;
  }
}
