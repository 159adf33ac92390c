// The recording screens take their slots; each loads on first use.
import { Suspense, lazy } from "react";
import { fillStepSlots, fillSlots } from "../../workspace";
import type { RecordButtonProps } from "./RecordButton";
import { AddElementRequest } from "./addElementHost";

// The recording session, for the wizard and the agent; fetched on their first call.
const session = () => import("./session");

const RecordButton = lazy(() => import("./RecordButton"));
const RecorderDialog = lazy(() => import("./RecorderDialog"));
const RecorderSession = lazy(() => import("./RecorderSession"));

function RecordButtonSlot(props: RecordButtonProps) {
  return (
    <Suspense fallback={null}>
      <RecordButton {...props} />
    </Suspense>
  );
}

export function registerRecordingSlots(): void {
  fillStepSlots({
    RecordButton: (props) => <RecordButtonSlot {...props} />,
    AddRecordedElementDialog: (props) => <AddElementRequest {...props} />,
  });
  fillSlots({
    RecorderDialog: () => (
      <Suspense fallback={null}>
        <RecorderDialog />
      </Suspense>
    ),
    RecorderSession: () => (
      <Suspense fallback={null}>
        <RecorderSession />
      </Suspense>
    ),
    startWebRecording: (args) => import("./start").then((m) => m.startWebRecording(args)),
    pickElement: (request) => import("./start").then((m) => m.pickElement(request)),
    recordingEnvOf: (context) => import("./useRecordingEnv").then((m) => m.recordingEnvOf(context)),
    startRecorder: (env, rec, args) => session().then((m) => m.startRecorder(env, rec, args)),
    writeRecorderCommand: (child, command, first, second) =>
      session().then((m) => m.writeRecorderCommand(child, command, first, second)),
    startAgentRecorder: (env, args) => session().then((m) => m.AgentRecorderSession(env, args)),
    readProjectPages: (env, testType) => session().then((m) => m.readProjectPages(env, testType)),
  });
}
