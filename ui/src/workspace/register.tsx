// The workspace screen takes the main-screen slot; its code loads once a project opens.
import { Suspense, lazy } from "react";
import type { ProjectConfig } from "../core/project";
import { LoadingScreen } from "../kit";
import { fillSlots } from "./slots";

const MainScreen = lazy(() => import("./main/MainScreen"));

function LazyMainScreen({ project }: { project: ProjectConfig }) {
  return (
    <Suspense fallback={<LoadingScreen message="Opening workspace..." />}>
      <MainScreen project={project} />
    </Suspense>
  );
}

fillSlots({ MainScreen: LazyMainScreen });
