// The choices of the project's mobile settings: Android from the built-in tables at once, the iOS
// runtimes and models from the runner's mobile setup check (macOS only; elsewhere there are none).
import { checkMobileDependencies } from "../core/mobile/runner";
import { mobileChoicesOf } from "../core/mobile/vocabulary";
import type { ProjectConfig } from "../core/project";
import type { MobileChoices } from "../core/projectPreferences";
import { slots } from "../workspace";
import { hostFacts } from "./host";
import { mobileRunnerPort } from "./runnerPort";

export async function loadMobileChoices(project: ProjectConfig): Promise<MobileChoices> {
  if ((await hostFacts()).platform !== "darwin") return mobileChoicesOf(undefined);
  const env = await slots.activeRunEnv();
  if (!env) return mobileChoicesOf(undefined);
  const port = mobileRunnerPort({ pfs: env.pfs, projectPath: project.path, debug: env.debug });
  const report = await checkMobileDependencies(port, "ios");
  return mobileChoicesOf(report.success ? report.data : undefined);
}
