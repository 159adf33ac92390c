import { afterEach, describe, expect, it } from "vitest";
import { ShellFileSystem } from "./projectFsAdapter";
import { setTransport } from "./transport";

describe("ShellFileSystem", () => {
  afterEach(() => setTransport(null));

  it("calls the shell's fs service with its argument names and byte arrays", async () => {
    const calls: [string, Record<string, unknown>][] = [];
    setTransport({
      call: async (cmd, args) => {
        calls.push([cmd, args]);
        if (cmd === "shell|fs.readFile") return [0, 255];
        return null;
      },
    });
    const fs = new ShellFileSystem();
    expect(await fs.readFile("/a.png")).toEqual(new Uint8Array([0, 255]));
    await fs.writeFile("/b.png", new Uint8Array([1, 2]));
    await fs.mkdir("/d");
    await fs.rename("/a", "/b");
    await fs.removeDir("/d");
    expect(calls).toEqual([
      ["shell|fs.readFile", { path: "/a.png" }],
      ["shell|fs.writeFile", { path: "/b.png", contents: [1, 2] }],
      ["shell|fs.mkdir", { path: "/d", recursive: true }],
      ["shell|fs.rename", { from: "/a", to: "/b" }],
      ["shell|fs.removeDir", { path: "/d", recursive: true }],
    ]);
  });
});
