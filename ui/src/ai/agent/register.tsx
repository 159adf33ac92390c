// The agent run state over the workspace and the screens that start and follow runs; all of it
// loads when a project opens, none in the start chunk.
import { Suspense, lazy } from "react";
import { fillSlots } from "../../workspace/slots";

const AiAgentProvider = lazy(() => import("./AiAgentProvider"));
const GenerateAutomation = lazy(() => import("./GenerateAutomation"));
const AiTestsList = lazy(() => import("./AiTestsList"));

fillSlots({
  runAgentTest: async (args) => (await import("./AiAgentProvider")).runAgentTest(args),
  AiAgentProvider: ({ children }) => (
    <Suspense fallback={null}>
      <AiAgentProvider>{children}</AiAgentProvider>
    </Suspense>
  ),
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
