import { describe, expect, it } from "vitest";
import { FileType } from "../../core/fileTypes";
import { PROJECT, fixtureProject } from "../../core/testing/fixtureProject";
import { findUsages, followMove, renameWithUsages } from "./treeOps";
import { emptyProjectConfig } from "../../core/project";

const META =
  ">>testDataType: \n>>summary: \n>>tags: \n>>feature: pay\n>>ticketUrl: \n>>testCaseId: \n>>importSource: \n>>priority: \n>>aiRequestId: \n\n\n";
const TEST = `${PROJECT}/test/a.web.tc.vqmx`;
const USES = META + "--Click on-- {{Login > user}} \n\n";
const login = { name: "Login.page.vqmx", path: `${PROJECT}/page/Login.page.vqmx`, type: FileType.PAGE };

describe("rename with usages", () => {
  it("rewrites the usages, then renames the page with its snapshot store", async () => {
    const { fs, pfs } = fixtureProject({ [TEST]: USES, [`${PROJECT}/page/ke__autoheal/Login/ke__snaps.json`]: "{}" });
    const found = await findUsages(pfs, PROJECT, login);
    if (!found.success) throw new Error(found.error);
    const r = await renameWithUsages(pfs, PROJECT, login, "SignIn", found.data.files, 0);
    expect(r).toMatchObject({
      success: true,
      data: { changed: [TEST], entry: { path: `${PROJECT}/page/SignIn.page.vqmx` } },
    });
    expect(await fs.readTextFile(TEST)).toBe(USES.split("Login").join("SignIn"));
    expect(await fs.exists(`${PROJECT}/page/ke__autoheal/SignIn/ke__snaps.json`)).toBe(true);
    expect(await fs.exists(login.path)).toBe(false);
  });

  it("puts the usages back when the rename itself fails", async () => {
    const { fs, pfs } = fixtureProject({ [TEST]: USES });
    const found = await findUsages(pfs, PROJECT, login);
    if (!found.success) throw new Error(found.error);
    fs.rename = async () => {
      throw new Error("busy");
    };
    const r = await renameWithUsages(pfs, PROJECT, login, "SignIn", found.data.files, 0);
    expect(r).toEqual({ success: false, error: "Error renaming file" });
    expect(await fs.readTextFile(TEST)).toBe(USES);
  });

  it("names the files it could not write and renames nothing", async () => {
    const { fs, pfs } = fixtureProject({ [TEST]: USES });
    const found = await findUsages(pfs, PROJECT, login);
    if (!found.success) throw new Error(found.error);
    fs.failWrites.set(TEST, "denied");
    const r = await renameWithUsages(pfs, PROJECT, login, "SignIn", found.data.files, 0);
    expect(r).toEqual({
      success: false,
      error: `Error writing to file! Check if file ${TEST} is corrupt or being used by other process.`,
    });
    expect(await fs.exists(login.path)).toBe(true);
  });
});

describe("what follows a move", () => {
  it("points the feature's tests at its new name and clears them on delete", async () => {
    const { fs, pfs } = fixtureProject({ [TEST]: USES });
    const project = { ...emptyProjectConfig(), id: "p1", path: PROJECT };
    const feature = { name: "pay.feature.vqmx", path: `${PROJECT}/feature/pay.feature.vqmx`, type: FileType.FEATURE };
    expect(await followMove(pfs, project, feature, `${PROJECT}/feature/cash.feature.vqmx`)).toEqual([]);
    expect(await fs.readTextFile(TEST)).toContain(">>feature: cash\n");
    await followMove(pfs, project, { ...feature, path: `${PROJECT}/feature/cash.feature.vqmx` }, undefined);
    expect(await fs.readTextFile(TEST)).toContain(">>feature: \n");
  });
});
