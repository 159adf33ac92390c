import { describe, expect, it, vi } from "vitest";
import { FileType } from "../../core/fileTypes";
import { ok } from "../../core/result";
import { PROJECT, fixtureProject } from "../../core/testing/fixtureProject";
import { recorderStore, type ChildHandle } from "../../workspace";
import {
  type LineHandlers,
  REPLAY_ENDED_EARLY,
  type RecordingEnv,
  endRecordingSession,
  startRecorder,
} from "./session";

const TEST = { name: "login.web.tc.vqmx", path: `${PROJECT}/test/login.web.tc.vqmx`, type: FileType.TEST_CASE };

async function recordingAfterReplay() {
  const { pfs } = fixtureProject({ [TEST.path]: ">>summary: Login\n\n--Open URL-- [[https://shop.test/]] \n" });
  const spawns: { program: string; handlers: LineHandlers; child: ChildHandle; killed: number }[] = [];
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
      const n = spawns.length;
      const child: ChildHandle = {
        id: String(n + 1),
        pid: n + 1,
        write: async (d) => void written.push(String(d)),
        kill: async () => void spawns[n].killed++,
      };
      spawns.push({ program, handlers, child, killed: 0 });
      return ok(child);
    },
    appendDebugLog: async () => undefined,
    random: { int: () => 1, id: (n) => "q".repeat(n) },
    now: () => 0,
  };
  const store = recorderStore(() => undefined);
  await startRecorder(env, () => store.value, { type: "steps", inline: false, environment: "default", testFile: TEST });
  spawns[0].handlers.onStdout('[[QZP Browser Opened]] {"debugPort": 9333}');
  expect(store.value.recorderMode).toBe("running_test");
  await vi.waitFor(() => expect(spawns).toHaveLength(2), { timeout: 25000 });
  return { rec: store.value, replay: spawns[1].handlers, written, spawns };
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
    if (mode)
      await vi.waitFor(() => expect(session.written.at(-1)).toMatch(/^disable_screenshot::false/), { timeout: 25000 });
    expect(session.rec.source?.replayedSteps !== undefined).toBe(mode !== undefined);
  });
});

describe("a replay outliving its session", () => {
  const tick = () => new Promise((r) => setTimeout(r, 0));
  it.each<[string, (s: Awaited<ReturnType<typeof recordingAfterReplay>>) => unknown, number]>([
    ["the session is dismissed", ({ spawns }) => endRecordingSession(spawns[0].child), 1],
    ["the recorder closes", ({ spawns }) => spawns[0].handlers.onClose(), 1],
    ["another recorder's session ends", ({ spawns }) => endRecordingSession({ ...spawns[0].child }), 0],
    [
      "the replay is done first",
      async ({ replay, spawns }) => {
        replay.onStdout("[[QZP Remote-Execution Done]]");
        await tick();
        endRecordingSession(spawns[0].child);
      },
      0,
    ],
  ])("when %s: the replaying runner's stops counted", async (_name, act, kills) => {
    const session = await recordingAfterReplay();
    // The runner's handle is kept once its start has been answered.
    await tick();
    await act(session);
    await tick();
    expect(session.spawns[1].killed).toBe(kills);
    expect(session.spawns[0].killed).toBe(0);
  });
});
