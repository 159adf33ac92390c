// One more recorder event: the window, tab and frame switches it implies, then the whole list
// normalised and matched with the pages again.
import { type AssignInput, assignRecordedElements } from "./elements";
import { type RecordedEvent, type RecordedResult, type RecorderState, stepOf } from "./model";
import { normalizeRecordedEvents } from "./normalize";

/** The switch steps an event needs before it, and the page state after them. */
export function switchStepsFor(
  event: RecordedEvent,
  state: RecorderState,
): { added: RecordedEvent[]; state: RecorderState } {
  const ps = { ...state.pageStates };
  const w = event.windowId ?? 1;
  const t = event.tabId ?? 1;
  const f = event.frameName ?? "";
  const added: RecordedEvent[] = [];
  const at = (step: RecordedEvent["step"], extra: Partial<RecordedEvent> = {}) =>
    step && added.push({ action: step.key, step, time: event.time, windowId: w, tabId: t, ...extra });
  if (w !== ps.currentWindow) {
    at(stepOf("switch_to_window_i", { 1: String(w) }));
    ps.currentWindow = w;
    ps.currentTab = 1;
    ps.currentFrame = undefined;
  }
  if (t !== ps.currentTab) {
    at(stepOf("switch_to_tab_i", { 1: String(t) }));
    ps.currentTab = t;
    ps.currentFrame = undefined;
  }
  if (f !== (ps.currentFrame ?? "")) {
    if (f) at(stepOf("switch_to_iframe"), { frame: { windowId: w, tabId: t, frameName: f } });
    else at(stepOf("switch_to_parent_frame"));
    ps.currentFrame = f || undefined;
  }
  return { added, state: { ...state, pageStates: ps } };
}

export type EventContext = Omit<AssignInput, "actions">;

export function recordedEventToSteps(
  event: RecordedEvent,
  state: RecorderState,
  ctx: EventContext,
): { state: RecorderState; result: RecordedResult } {
  const { added, state: next } = switchStepsFor(event, state);
  const actions = [...state.actions, ...added, event];
  const result = assignRecordedElements({ ...ctx, actions: normalizeRecordedEvents(actions) });
  return { state: { ...next, actions }, result };
}

/** The list as it stands, matched again (after a rename or a swap in the dialog). */
export const recomputeRecording = (state: RecorderState, ctx: EventContext): RecordedResult =>
  assignRecordedElements({ ...ctx, actions: normalizeRecordedEvents(state.actions) });
