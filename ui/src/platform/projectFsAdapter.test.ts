import { afterEach, describe, expect, it, vi } from "vitest";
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

  it("sends the text reads of one turn as one call and answers each, or reads one by one from an older shell", async () => {
    vi.resetModules();
    const { ShellFileSystem: Fresh } = await import("./projectFsAdapter");
    const { setTransport: install } = await import("./transport");
    const { FileError, fileErrorKindOf } = await import("../core/fileErrors");
    const calls: [string, unknown][] = [];
    let batched = true;
    install({
      call: async (cmd, args) => {
        calls.push([cmd, args.paths ?? args.path ?? (args.files as { path: string }[]).map((f) => f.path)]);
        if (cmd === "shell|fs.writeTextFiles")
          return [{ ok: true }, { ok: false, error: "Permission denied (os error 13)", kind: "permission" }];
        if (cmd === "shell|fs.readTextFiles") {
          if (!batched) throw "shell service fs.readTextFiles not found";
          return (args.paths as string[]).map((p) =>
            p === "/none"
              ? { ok: false, error: "No such file (os error 2)", kind: "not_found" }
              : { ok: true, value: `text of ${p}` },
          );
        }
        return `one ${args.path as string}`;
      },
    });
    const fs = new Fresh();
    const outcome = (paths: string[]) =>
      Promise.all(
        paths.map((p) =>
          fs.readTextFile(p).then(
            (t) => t,
            (e: unknown) => `failed: ${String(e)} [${fileErrorKindOf(e) ?? "no kind"}]`,
          ),
        ),
      );
    expect(await outcome(["/a", "/none", "/b"])).toEqual([
      "text of /a",
      "failed: No such file (os error 2) [not_found]",
      "text of /b",
    ]);
    expect(await outcome(["/c"])).toEqual(["one /c"]);
    const writes = await Promise.allSettled([fs.writeTextFile("/w1", "1"), fs.writeTextFile("/w2", "2")]);
    expect(writes.map((w) => (w.status === "rejected" ? fileErrorKindOf(w.reason) : w.status))).toEqual([
      "fulfilled",
      "permission",
    ]);
    expect(writes[1].status === "rejected" && writes[1].reason instanceof FileError).toBe(true);
    batched = false;
    expect(await outcome(["/d", "/e"])).toEqual(["one /d", "one /e"]);
    expect(await outcome(["/f", "/g"])).toEqual(["one /f", "one /g"]);
    expect(calls).toEqual([
      ["shell|fs.readTextFiles", ["/a", "/none", "/b"]],
      ["shell|fs.readTextFile", "/c"],
      ["shell|fs.writeTextFiles", ["/w1", "/w2"]],
      ["shell|fs.readTextFiles", ["/d", "/e"]],
      ["shell|fs.readTextFile", "/d"],
      ["shell|fs.readTextFile", "/e"],
      ["shell|fs.readTextFile", "/f"],
      ["shell|fs.readTextFile", "/g"],
    ]);
    install(null);
  });
});
