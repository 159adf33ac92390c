// The first-run setup takes its slot; its screens load on first use.
import { Suspense, lazy } from "react";
import { LoadingScreen } from "../kit";
import { fillSlots } from "../workspace";
import type { OnboardingWizardProps } from "./OnboardingWizard";

const OnboardingWizard = lazy(() => import("./OnboardingWizard"));

fillSlots({
  OnboardingWizard: (props: OnboardingWizardProps) => (
    <Suspense fallback={<LoadingScreen />}>
      <OnboardingWizard {...props} />
    </Suspense>
  ),
});
