// The workspace screen takes the main-screen slot; its code loads once a project opens.
import { LoadingScreen } from "../kit";
import { loadedOnUse } from "../kit/loadedOnUse";
import { fillSlots } from "./slots";

// Not React.lazy, whose content React holds back for 300 ms after its fallback showed.
const MainScreen = loadedOnUse(() => import("./main/MainScreen"), {
  waiting: () => <LoadingScreen message="Opening workspace..." />,
  failed: (message) => <LoadingScreen error={`The workspace could not be loaded: ${message}`} />,
});

fillSlots({ MainScreen });
