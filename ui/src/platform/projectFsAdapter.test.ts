import { afterEach, describe, expect, it } from "vitest";
import { ShellFileSystem } from "./projectFsAdapter";
import { setTransport } from "./transport";

describe("ShellFileSystem", () => {
  afterEach(() => setTransport(null));

  it("speaks the fs service's names, Base64 bytes and flattens recursive listings", async () => {
    const calls: [string, Record<string, unknown>][] = [];
    setTransport({
      call: async (cmd, args) => {
        calls.push([cmd, args]);
        if (cmd === "shell|fs.readFile") return "AP8=";
        if (cmd === "shell|fs.readDir")
          return [
            {
              name: "page",
              path: "/p/page",
              isDir: true,
              isFile: false,
              isSymlink: false,
              children: [
                { name: "a.page.vqmx", path: "/p/page/a.page.vqmx", isDir: false, isFile: true, isSymlink: false },
              ],
            },
          ];
        return null;
      },
    });
    const fs = new ShellFileSystem();
    expect(await fs.readFile("/a.png")).toEqual(new Uint8Array([0, 255]));
    await fs.writeFile("/b.png", new Uint8Array([1, 2]));
    await fs.mkdir("/d");
    await fs.remove("/x.txt");
    await fs.removeDir("/d");
    expect(await fs.readDir("/p", true)).toEqual([
      { name: "page", path: "/p/page", isDir: true },
      { name: "a.page.vqmx", path: "/p/page/a.page.vqmx", isDir: false },
    ]);
    expect(calls.slice(0, 5)).toEqual([
      ["shell|fs.readFile", { path: "/a.png" }],
      ["shell|fs.writeFile", { path: "/b.png", data: "AQI=", append: false }],
      ["shell|fs.mkdir", { path: "/d", recursive: true }],
      ["shell|fs.removeFile", { path: "/x.txt" }],
      ["shell|fs.removeDir", { path: "/d", recursive: true }],
    ]);
  });
});
