// @vitest-environment jsdom
import { afterAll, beforeAll, expect, it, vi } from "vitest";
import { hold, track } from "../core/pendingEdits";
import { emit } from "../platform/events";
import { readyToClose } from "../platform/windowService";
import { CLOSE_COMMIT_LIMIT_MS, answerCloseRequests } from "./windowClose";

vi.mock("../platform/windowService", () => ({ readyToClose: vi.fn(() => Promise.resolve()) }));

let off: () => void = () => undefined;
beforeAll(async () => {
  off = await answerCloseRequests();
});
afterAll(() => off());

const answered = () => vi.mocked(readyToClose).mock.calls.map(([id]) => id);

it("answers a close request once the focused field's write has landed", async () => {
  vi.mocked(readyToClose).mockClear();
  const input = document.createElement("input");
  document.body.append(input);
  let land!: () => void;
  input.addEventListener("blur", () => void track(new Promise<void>((r) => (land = r))));
  input.focus();
  emit("window_close_requested", { id: 7 });
  await new Promise((r) => setTimeout(r, 20));
  expect(answered()).toEqual([]);
  land();
  await vi.waitFor(() => expect(answered()).toEqual([7]));
});

it("answers after its limit when a write never lands, and ignores a request without an id", async () => {
  vi.mocked(readyToClose).mockClear();
  vi.useFakeTimers();
  const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
  const release = hold();
  try {
    emit("window_close_requested", null);
    emit("window_close_requested", { id: 8 });
    await vi.advanceTimersByTimeAsync(CLOSE_COMMIT_LIMIT_MS - 100);
    expect(answered()).toEqual([]);
    await vi.advanceTimersByTimeAsync(200);
    expect(answered()).toEqual([8]);
  } finally {
    release();
    quiet.mockRestore();
    vi.useRealTimers();
  }
});
