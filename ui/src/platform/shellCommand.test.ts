import { afterEach, describe, expect, it } from "vitest";

import { convertFileSrc } from "./convertFileSrc";
import { deliverNativeEvent } from "./events";
import { watch } from "./fileWatch";
import { Command } from "./shellCommand";
import { setTransport } from "./transport";

interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

// A native side that answers spawn and emits the child's events before the reply, as the
// real one may.
function fakeNative(onCall: (call: Call) => unknown): Call[] {
  const calls: Call[] = [];
  setTransport({
    call: async (cmd, args) => {
      calls.push({ cmd, args });
      return onCall({ cmd, args });
    },
  });
  return calls;
}

afterEach(() => setTransport(null));

describe("Command", () => {
  it("listens before spawning and stops listening after close", async () => {
    const lines: string[] = [];
    let closed: unknown = null;
    fakeNative(({ cmd, args }) => {
      if (cmd !== "shell|command.spawn") return null;
      const id = args.id as string;
      deliverNativeEvent(`command:${id}:stdout`, ["one", "", "two"]);
      deliverNativeEvent(`command:${id}:stderr`, "warn");
      deliverNativeEvent(`command:${id}:stdout`, ["three"]);
      deliverNativeEvent(`command:${id}:close`, { code: 0, signal: null });
      deliverNativeEvent(`command:${id}:stdout`, "after close");
      return { id, pid: 42 };
    });
    const command = Command.create("cli", ["version"]);
    command.stdout.on("data", (l) => lines.push(`out:${l}`));
    command.stderr.on("data", (l) => lines.push(`err:${l}`));
    command.on("close", (p) => (closed = p));
    const child = await command.spawn();
    expect(child.pid).toBe(42);
    expect(lines).toEqual(["out:one", "out:", "out:two", "err:warn", "out:three"]);
    expect(closed).toEqual({ code: 0, signal: null });
  });

  it("passes program, args and cwd and rejects with the native error", async () => {
    const calls = fakeNative(() => {
      throw "program bash is not allowed";
    });
    await expect(Command.create("recorder", ["a=1"], { cwd: "/deps" }).spawn()).rejects.toBe(
      "program bash is not allowed",
    );
    expect(calls[0].args).toMatchObject({ program: "recorder", args: ["a=1"], cwd: "/deps" });
  });

  it("writes bytes as Base64 and text as it is", async () => {
    const calls = fakeNative(({ cmd, args }) => (cmd === "shell|command.spawn" ? { id: args.id, pid: 1 } : null));
    const child = await Command.create("kestrion-agent").spawn();
    await child.write("stop\n");
    await child.write(new Uint8Array([104, 105]));
    expect(calls.slice(1).map((c) => c.args)).toEqual([
      { id: child.id, data: "stop\n" },
      { id: child.id, data: "aGk=", encoding: "base64" },
    ]);
  });
});

describe("watch", () => {
  it("delivers change events of its own id until unwatched", async () => {
    const seen: string[][] = [];
    let id = "";
    fakeNative(({ cmd, args }) => {
      if (cmd === "shell|fileWatch.watch") id = args.id as string;
      return null;
    });
    const unwatch = await watch("/repo", (e) => seen.push(e.paths), { recursive: true, debounceMs: 100 });
    deliverNativeEvent(`fileWatch:${id}`, { paths: ["/repo/a"] });
    deliverNativeEvent("fileWatch:other", { paths: ["/x"] });
    await unwatch();
    deliverNativeEvent(`fileWatch:${id}`, { paths: ["/repo/b"] });
    expect(seen).toEqual([["/repo/a"]]);
  });
});

describe("convertFileSrc", () => {
  it.each([
    ["/home/u/run 1/video.webm", "kestrion-file://localhost/home/u/run%201/video.webm"],
    ["/tmp/a#b?c.png", "kestrion-file://localhost/tmp/a%23b%3Fc.png"],
    ["/tmp/é.html", "kestrion-file://localhost/tmp/%C3%A9.html"],
  ])("%s", (path, url) => expect(convertFileSrc(path)).toBe(url));
});
