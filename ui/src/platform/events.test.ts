import { describe, expect, it, vi } from "vitest";
import { emit, listen, listenedEventCount, once } from "./events";

describe("event listeners", () => {
  it("leaves nothing behind for names whose listeners have all gone", async () => {
    const before = listenedEventCount();
    const stops = await Promise.all(Array.from({ length: 30 }, (_, i) => listen(`fileWatch:${i}`, () => {})));
    await once("command:7:close", () => {});
    expect(listenedEventCount()).toBe(before + 31);
    stops.forEach((stop) => stop());
    emit("command:7:close", null);
    expect(listenedEventCount()).toBe(before);
  });

  it("keeps delivering to the listeners that stay, and again to a name listened to anew", async () => {
    const stays = vi.fn();
    const goes = vi.fn();
    await listen("fileWatch:a", stays);
    const stop = await listen("fileWatch:a", goes);
    stop();
    emit("fileWatch:a", 1);
    expect(stays).toHaveBeenCalledTimes(1);
    expect(goes).not.toHaveBeenCalled();

    const stopLast = await listen("fileWatch:b", goes);
    stopLast();
    const back = vi.fn();
    await listen("fileWatch:b", back);
    emit("fileWatch:b", 2);
    expect(back).toHaveBeenCalledWith(expect.objectContaining({ payload: 2 }));
    expect(goes).not.toHaveBeenCalled();
  });
});
