// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { type AgentTest, agentTestOf } from "../../core/ai/agentRun";
import {
  NotificationContext,
  RecorderContext,
  type RecorderContextValue,
  initialRecorderValues,
  withNoopSetters,
} from "../../workspace";
import { useSaveAgentRecording } from "./AiAgentRunView";

afterEach(cleanup);

const test = agentTestOf(
  { type: "web", metaData: {}, steps: [], detailedSteps: [{ action: "Open the shop", expected: "" }] } as never,
  "/p/test/Buy.web.tc.vqmx",
  "t1",
)!;
const step = { key: "click", index: 1 } as never;

function Save({ t }: { t: AgentTest }) {
  const save = useSaveAgentRecording();
  // Once, as one click would.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(() => save(t), []);
  return null;
}

function saveWith(t: AgentTest) {
  const notify = vi.fn();
  const rec: RecorderContextValue = { ...withNoopSetters(initialRecorderValues()), dismissRecorder: () => {} };
  const opened = vi.fn();
  rec.setRecorderMode = opened;
  render(
    <NotificationContext.Provider value={{ notify }}>
      <RecorderContext.Provider value={rec}>
        <Save t={t} />
      </RecorderContext.Provider>
    </NotificationContext.Provider>,
  );
  return { notify, opened };
}

describe("the agent's Save on a finished test", () => {
  it.each([
    ["nothing recorded", undefined],
    ["a recording without steps", { steps: [], pages: [], unMappedElements: [] }],
  ])("says there is nothing to save for %s, and opens no empty review", (_, output) => {
    const { notify, opened } = saveWith({ ...test, recorderOutput: output as never });
    expect(notify).toHaveBeenCalledWith({
      type: "warning",
      title: "Nothing to save: the agent recorded no steps for Buy.web.",
    });
    expect(opened).not.toHaveBeenCalled();
  });

  it("opens the review of the recorded steps, to save them into the test", () => {
    const { notify, opened } = saveWith({
      ...test,
      recorderOutput: { steps: [step], pages: [], unMappedElements: [] } as never,
    });
    expect(opened).toHaveBeenCalledWith("show_steps");
    expect(notify).not.toHaveBeenCalled();
  });
});
