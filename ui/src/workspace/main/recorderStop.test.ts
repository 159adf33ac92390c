import { describe, expect, it } from "vitest";
import type { ChildHandle } from "../contexts";
import { MOBILE_KILL_DELAY_MS, stopRecorderProcess } from "./recorderStop";

function harness(opts: { ended?: boolean; session?: number } = {}) {
  const calls: string[] = [];
  const scheduled: { fn: () => void; ms: number }[] = [];
  let session = opts.session ?? 1;
  const child: ChildHandle & { hasEnded: () => boolean } = {
    id: "rec",
    pid: 42,
    write: async (d) => void calls.push(`write ${String(d)}`),
    kill: async () => void calls.push("kill"),
    hasEnded: () => opts.ended === true,
  };
  const deps = {
    removeFile: async (p: string) => void calls.push(`remove ${p}`),
    killTree: async (pid: number) => void calls.push(`killTree ${pid}`),
    sessionId: () => session,
    schedule: (fn: () => void, ms: number) => void scheduled.push({ fn, ms }),
  };
  const flush = async () => {
    for (const s of scheduled.splice(0)) s.fn();
    await new Promise((r) => setTimeout(r, 0));
  };
  return { calls, scheduled, child, deps, flush, nextSession: () => void (session += 1) };
}

describe("stopRecorderProcess", () => {
  it("sends a web recorder the stop command in its line form, then kills it", async () => {
    const h = harness();
    await stopRecorderProcess({ testType: "web", recorderChild: h.child, mobileData: {} }, h.deps);
    expect(h.calls).toEqual(["write stop_recording::_::\n", "kill"]);
  });

  it("removes a mobile session's command file and kills its tree only later, if that session is still the last", async () => {
    for (const [laterSession, expected] of [
      [false, ["remove /p/cmd.txt", "killTree 42", "kill"]],
      [true, ["remove /p/cmd.txt"]],
    ] as const) {
      const h = harness();
      await stopRecorderProcess(
        { testType: "mobile", recorderChild: h.child, mobileData: { commandFile: "/p/cmd.txt" } },
        h.deps,
      );
      expect(h.calls).toEqual(["remove /p/cmd.txt"]);
      expect(h.scheduled.map((s) => s.ms)).toEqual([MOBILE_KILL_DELAY_MS]);
      if (laterSession) h.nextSession();
      await h.flush();
      expect(h.calls).toEqual(expected);
    }
  });

  it("kills a mobile session without a command file at once, and leaves an ended child alone", async () => {
    const live = harness();
    await stopRecorderProcess({ testType: "mobile", recorderChild: live.child, mobileData: {} }, live.deps);
    expect(live.calls).toEqual(["killTree 42", "kill"]);
    const ended = harness({ ended: true });
    await stopRecorderProcess({ testType: "mobile", recorderChild: ended.child, mobileData: {} }, ended.deps);
    expect(ended.calls).toEqual([]);
  });
});
