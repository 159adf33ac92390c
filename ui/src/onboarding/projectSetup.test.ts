import { describe, expect, it } from "vitest";
import { commandsOver } from "../core/commands";
import { MemoryFileSystem } from "../core/memoryFileSystem";
import type { ProjectConfig } from "../core/project";
import { ProjectFs } from "../core/projectFs";
import { setupProject, withOpenedProject } from "./projectSetup";

const web = (over: Partial<ProjectConfig> = {}): ProjectConfig => ({
  id: "p-7",
  name: "Shop",
  path: "",
  automationTypes: ["web"],
  testCaseManagementConfig: {},
  mode: "native",
  ...over,
});

function setup(files: Record<string, string> = {}) {
  const fs = new MemoryFileSystem(files);
  const pfs = new ProjectFs({ fs, appDataDir: "/data", commands: commandsOver(async () => null) });
  const updates: ProjectConfig[] = [];
  const update = async (c: ProjectConfig) => {
    updates.push({ ...c });
    return { success: true as const, data: c };
  };
  return { fs, pfs, updates, update };
}

describe("setupProject", () => {
  it.each([
    ["a native project", web(), [] as boolean[]],
    ["an agent project is marked set up on the web service", web({ mode: "agent" }), [true]],
  ])("%s", async (_name, project, updated) => {
    const { fs, pfs, updates, update } = setup();
    const r = await setupProject(pfs, project, "/home/u/work", update);
    expect(r.success && r.data.path).toBe("/home/u/work/Shop/");
    expect(JSON.parse(fs.text("/home/u/work/Shop/qzp.json")!)).toEqual({ id: "p-7" });
    expect(JSON.parse(fs.text("/home/u/work/Shop/project-preferences/web-app.preference.vqmx")!)).toEqual({
      autoheal: true,
    });
    expect(updates.map((u) => u.setupComplete)).toEqual(updated);
  });

  it.each([
    ["a folder of that name exists", web(), { "/home/u/work/Shop/notes.txt": "" }, /already contains Shop folder/],
    ["a name that climbs out of the folder", web({ name: "../etc" }), {}, /cannot name a folder/],
    ["a name with a separator", web({ name: "a/b" }), {}, /cannot name a folder/],
  ])("refused: %s", async (_name, project, files, error) => {
    const { fs, pfs, update } = setup(files);
    const r = await setupProject(pfs, project, "/home/u/work", update);
    expect(r.success).toBe(false);
    if (!r.success) expect(r.error).toMatch(error);
    expect([...fs.files.keys()].filter((k) => k.endsWith("qzp.json"))).toEqual([]);
  });

  it("adds the project to the list once and opens it", () => {
    const prefs = { projects: ["/a"], lastOpenProject: "" };
    expect(withOpenedProject(prefs, "/b/Shop/")).toEqual({ projects: ["/b/Shop", "/a"], lastOpenProject: "/b/Shop" });
    expect(withOpenedProject({ projects: ["/b/Shop"], lastOpenProject: "" }, "/b/Shop").projects).toEqual(["/b/Shop"]);
  });
});
