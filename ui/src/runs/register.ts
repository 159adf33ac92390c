// The runs half of the interface takes over its slots of the frame before the first render.
import { registerCompanionSlots } from "./install/slots";
import { registerRecordingSlots } from "./recording/register";
import { registerRunSlots } from "./runSlots";
import "./dryRun/register";

registerCompanionSlots();
registerRunSlots();
registerRecordingSlots();
