import { describe, expect, it } from "vitest";
import { moveElement } from "./elementMove";
import { FileType } from "./fileTypes";
import type { MemoryFileSystem } from "./memoryFileSystem";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";
import { type UsageCommands, findUsages } from "./usages";

const T = `${PROJECT}/test`;
const LOGIN = `${PROJECT}/page/Login.page.vqmx`;
const HOME = `${PROJECT}/page/Home.page.vqmx`;
const head = ">>summary: \n\n";
const home = { name: "Home.page.vqmx", path: HOME, type: FileType.PAGE };

function commands(fs: MemoryFileSystem): UsageCommands {
  return {
    async call(_name: string, args: Record<string, unknown>) {
      const base = String(args.basePath) + "/";
      const exts = args.fileExtensions as string[];
      const data: string[] = [];
      for (const p of [...fs.files.keys()].sort())
        if (
          p.startsWith(base) &&
          exts.some((e) => p.endsWith(e)) &&
          (await fs.readTextFile(p)).includes(String(args.text))
        )
          data.push(p);
      return { success: true as const, data };
    },
  } as unknown as UsageCommands;
}

function setup(homeElements: string) {
  const p = fixtureProject({
    [`${T}/a.web.tc.vqmx`]: head + "--Click on-- {{Login > user}} \n--Click on-- {{Login > password}} \n",
    [`${T}/b.web.tc.vqmx`]: head + "--Input value-- [[x]] --in-- {{Login > user}} \n",
    [HOME]: head + homeElements,
    [`${PROJECT}/page/ke__autoheal/Login/ke__snaps.json`]: JSON.stringify({
      user: [{ testLabel: "a", snapshot: "u.png" }],
    }),
    [`${PROJECT}/page/ke__autoheal/Login/u.png`]: "img",
  });
  const files = { pfs: p.pfs, projectDir: PROJECT };
  const usages = async () => {
    const r = await findUsages(p.fs, commands(p.fs), PROJECT, { kind: "element", filePath: LOGIN, name: "user" });
    if (!r.success) throw new Error(r.error);
    return r.data.files.filter((f) => f.path !== LOGIN);
  };
  return { ...p, files, usages };
}

const user = { name: "user", locatorType: "CSS", locator: "#user", elementType: "Input", backupLocators: [] };

describe("moving an element", () => {
  it.each([
    ["move", "", "user", "==user;CSS;#user;Input;[];[];[];;==\n"],
    ["copy", "==user;CSS;#u;;[];[];[];;==\n==userX;CSS;#x;;[];[];[];;==\n", "user_3", "==user_3;CSS;#user;Input;"],
    ["merge", "==login;CSS;#user;;[];[];[];;==\n", "login", undefined],
  ] as const)("%s rewrites the tests and the snapshots", async (mode, existing, name, line) => {
    const { fs, files, usages } = setup(existing);
    const before = fs.text(HOME);
    const r = await moveElement(files, {
      sourcePath: LOGIN,
      element: user,
      destination: home,
      mode,
      usages: await usages(),
    });
    expect(r).toEqual({ success: true, name, failedPaths: [] });
    if (line) expect(fs.text(HOME)).toContain(line);
    else expect(fs.text(HOME)).toBe(before);
    expect(fs.text(`${T}/a.web.tc.vqmx`)).toContain(
      `--Click on-- {{Home > ${name}}} \n--Click on-- {{Login > password}} \n`,
    );
    expect(fs.text(`${T}/b.web.tc.vqmx`)).toContain(`--Input value-- [[x]] --in-- {{Home > ${name}}} \n`);
    expect(fs.text(`${T}/a.web.tc.vqmx`)).not.toContain("Login > user");
    expect(JSON.parse(fs.text(`${PROJECT}/page/ke__autoheal/Home/ke__snaps.json`)!)).toEqual({
      [name]: [{ testLabel: "a", snapshot: "u.png" }],
    });
  });

  it("a destination that cannot be written changes nothing else", async () => {
    const { fs, files, usages } = setup("");
    fs.failWrites.set(HOME, "read-only");
    const found = await usages();
    const r = await moveElement(files, {
      sourcePath: LOGIN,
      element: user,
      destination: home,
      mode: "move",
      usages: found,
    });
    expect(r).toEqual({ success: false, name: "user", failedPaths: [HOME] });
    expect(fs.text(`${T}/a.web.tc.vqmx`)).toContain("{{Login > user}}");
    expect(fs.text(`${PROJECT}/page/ke__autoheal/Login/ke__snaps.json`)).toContain("user");
  });

  it("a test that cannot be rewritten is reported and the other tests get their old text back", async () => {
    const { fs, files, usages } = setup("");
    const found = await usages();
    const beforeA = fs.text(`${T}/a.web.tc.vqmx`);
    fs.failWrites.set(`${T}/b.web.tc.vqmx`, "busy");
    const r = await moveElement(files, {
      sourcePath: LOGIN,
      element: user,
      destination: home,
      mode: "move",
      usages: found,
    });
    expect(r.success).toBe(false);
    expect(r.failedPaths).toEqual([`${T}/b.web.tc.vqmx`]);
    expect(fs.text(HOME)).toContain("==user;CSS;#user;");
    expect(fs.text(`${T}/a.web.tc.vqmx`)).toBe(beforeA);
    // The element stays in its source, so its snapshots stay there too.
    expect(JSON.parse(fs.text(`${PROJECT}/page/ke__autoheal/Login/ke__snaps.json`)!)).toHaveProperty("user");
  });
});
