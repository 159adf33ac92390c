// The agent run state over the workspace and the screens that start and follow runs; all of it
// loads when a project opens, none in the start chunk.
import { Suspense, lazy } from "react";
import { LoadingScreen } from "../../kit";
import { loadedOnUse } from "../../kit/loadedOnUse";
import { fillSlots } from "../../workspace";

// Not React.lazy: the workspace fetches it beside its own modules (see `preload`).
const AiAgentProvider = loadedOnUse(() => import("./AiAgentProvider"), {
  waiting: () => null,
  failed: (message) => <LoadingScreen error={`The workspace could not be loaded: ${message}`} />,
});
const GenerateAutomation = lazy(() => import("./GenerateAutomation"));
const AiTestsList = lazy(() => import("./AiTestsList"));

fillSlots({
  runAgentTest: async (args) => (await import("./AiAgentProvider")).runAgentTest(args),
  AiAgentProvider,
  GenerateAutomation: (props) => (
    <Suspense fallback={null}>
      <GenerateAutomation {...props} />
    </Suspense>
  ),
  AiTestsList: (props) => (
    <Suspense fallback={null}>
      <AiTestsList {...props} />
    </Suspense>
  ),
});
