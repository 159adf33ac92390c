// The assistant beside the workspace and the function-reuse offer after a recording is saved.
import { Suspense, lazy } from "react";
import { fillSlots } from "../../workspace";

const AiAssistantPanel = lazy(() => import("./AiAssistantPanel"));

fillSlots({
  AiAssistantPanel: () => (
    <Suspense fallback={null}>
      <AiAssistantPanel />
    </Suspense>
  ),
  suggestFunctionReuse: (args) => void import("./chatService").then((m) => m.suggestFunctionReuse(args)),
});
