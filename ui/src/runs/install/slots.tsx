// Fills the frame's companion-program slots. The screens and the installer load on first use,
// so the start chunk carries only this table.
import { type ComponentProps, Suspense, lazy } from "react";
import { COMPANION_PROGRAMS } from "../../core/companions";
import { type DependencyEntry, fillSlots } from "../../workspace";

const setup = () => import("./setup");
const StatusList = lazy(() => import("./CompanionStatusList"));
const ResetDialog = lazy(() => import("./ResetDependenciesDialog"));

function CompanionStatusListSlot(props: { dependencies: DependencyEntry[] }) {
  return (
    <Suspense fallback={null}>
      <StatusList {...props} />
    </Suspense>
  );
}

function ResetDependenciesDialogSlot(props: ComponentProps<typeof ResetDialog>) {
  if (!props.open) return null;
  return (
    <Suspense fallback={null}>
      <ResetDialog {...props} />
    </Suspense>
  );
}

export function registerCompanionSlots(): void {
  fillSlots({
    initialDependencies: () =>
      COMPANION_PROGRAMS.map((dependency) => ({ dependency, completed: false, status: "Checking" })),
    checkCompanions: async (update) => (await setup()).setupCompanions(update),
    companionsReady: async () => (await setup()).companionsReady(),
    CompanionStatusList: CompanionStatusListSlot,
    ResetDependenciesDialog: ResetDependenciesDialogSlot,
  });
}
