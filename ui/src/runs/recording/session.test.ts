import { describe, expect, it, vi } from "vitest";
import { FileType } from "../../core/fileTypes";
import { ok } from "../../core/result";
import { PROJECT, fixtureProject } from "../../core/testing/fixtureProject";
import { recorderStore } from "../../onboarding/recorderStore";
import { type LineHandlers, REPLAY_ENDED_EARLY, type RecordingEnv, startRecorder } from "./session";

const TEST = { name: "login.web.tc.vqmx", path: `${PROJECT}/test/login.web.tc.vqmx`, type: FileType.TEST_CASE };

async function recordingAfterReplay() {
  const { pfs } = fixtureProject({ [TEST.path]: ">>summary: Login\n\n--Open URL-- [[https://shop.test/]] \n" });
  const spawns: { program: string; handlers: LineHandlers }[] = [];
  const written: string[] = [];
  const env: RecordingEnv = {
    pfs,
    project: {
      id: "p1",
      path: PROJECT,
      name: "Shop",
      automationTypes: [],
      testCaseManagementConfig: {},
      mode: "native",
    },
    appCacheDir: "/cache",
    tempDir: "/tmp",
    debug: false,
    spawn: async (program, _args, handlers) => {
      spawns.push({ program, handlers });
      return ok({
        id: String(spawns.length),
        pid: spawns.length,
        write: async (d) => void written.push(String(d)),
        kill: async () => undefined,
      });
    },
    appendDebugLog: async () => undefined,
    random: { int: () => 1, id: (n) => "q".repeat(n) },
    now: () => 0,
  };
  const store = recorderStore(() => undefined);
  await startRecorder(env, () => store.value, { type: "steps", inline: false, environment: "default", testFile: TEST });
  spawns[0].handlers.onStdout('[[QZP Browser Opened]] {"debugPort": 9333}');
  expect(store.value.recorderMode).toBe("running_test");
  await vi.waitFor(() => expect(spawns).toHaveLength(2));
  return { rec: store.value, replay: spawns[1].handlers, written };
}

describe("replay before recording", () => {
  it.each<[string, (r: Awaited<ReturnType<typeof recordingAfterReplay>>) => void, string | undefined, string]>([
    [
      "the done line starts recording",
      ({ replay }) => (replay.onStdout("[[QZP Remote-Execution Done]]"), replay.onClose()),
      "recording",
      "",
    ],
    [
      "a runner that ends without it still starts recording, with an error",
      ({ replay }) => replay.onClose(),
      "recording",
      REPLAY_ENDED_EARLY,
    ],
    [
      "a session dismissed during the replay stays closed",
      ({ rec, replay }) => (rec.setRecorderMode(undefined), replay.onClose()),
      undefined,
      "",
    ],
  ])("%s", async (_name, act, mode, error) => {
    const session = await recordingAfterReplay();
    act(session);
    // The end is handled once pending autoheal writes settle.
    await new Promise((r) => setTimeout(r, 0));
    expect(session.rec.recorderMode).toBe(mode);
    expect(session.rec.recorderError).toBe(error);
    if (mode) await vi.waitFor(() => expect(session.written.at(-1)).toMatch(/^disable_screenshot::false/));
    expect(session.rec.source?.replayedSteps !== undefined).toBe(mode !== undefined);
  });
});
