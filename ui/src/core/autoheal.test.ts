import { describe, expect, it } from "vitest";
import {
  copyElementSnapshots,
  deleteElementSnapshots,
  moveElementSnapshots,
  renameElementSnapshots,
  snapshotFileOfElement,
  snapshotFileOfPage,
} from "./autoheal";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";

const PAGE = `${PROJECT}/page/Login.page.vqmx`;
const STORE = `${PROJECT}/page/ke__autoheal/Login/ke__snaps.json`;
const COMPONENT = `${PROJECT}/page/forms/Address.component.vqmx`;
const COMPONENT_STORE = `${PROJECT}/page/forms/ke__autoheal/Address/ke__snaps.json`;

function project(store: Record<string, unknown>, extra: Record<string, string> = {}) {
  return fixtureProject({
    [STORE]: JSON.stringify(store),
    [`${PROJECT}/page/ke__autoheal/Login/u1.png`]: "u1",
    [`${PROJECT}/page/ke__autoheal/Login/u2.png`]: "u2",
    [`${PROJECT}/page/ke__autoheal/Login/p1.png`]: "p1",
    [`${PROJECT}/page/secret.png`]: "keep me",
    ...extra,
  });
}

const USER = [
  { testLabel: "t1", snapshot: "u1.png" },
  { testLabel: "t2", snapshot: "u2.png" },
];

describe("snapshot files", () => {
  it.each([
    [PAGE, STORE],
    [COMPONENT, COMPONENT_STORE],
    [`${PROJECT}/page/Cart.mpage.vqmx`, `${PROJECT}/page/ke__autoheal/Cart/ke__snaps.json`],
    [`${PROJECT}/test/a.web.tc.vqmx`, undefined],
  ])("of page %s is %s", (page, file) => {
    expect(snapshotFileOfPage(page)).toBe(file);
  });

  it.each([
    ["Login > user", { file: STORE, elementName: "user" }],
    ["forms > Address > street", { file: COMPONENT_STORE, elementName: "street" }],
    [".. > Login > user", undefined],
    ["user", undefined],
  ])("of element %s", (display, expected) => {
    expect(snapshotFileOfElement(display, `${PROJECT}/page`)).toEqual(expected);
  });
});

describe("element operations", () => {
  it("rename moves the entries to the new key", async () => {
    const { pfs, fs } = project({ user: USER, password: [{ testLabel: "t1", snapshot: "p1.png" }] });
    expect(await renameElementSnapshots(pfs, PAGE, "user", "login")).toEqual({ success: true, changed: true });
    expect(Object.keys(JSON.parse(fs.text(STORE)!))).toEqual(["password", "login"]);
    expect(JSON.parse(fs.text(STORE)!).login).toEqual(USER);
  });

  it("rename in a component stays in the component's own file", async () => {
    const { pfs, fs } = fixtureProject({ [COMPONENT_STORE]: JSON.stringify({ street: USER }) });
    await renameElementSnapshots(pfs, COMPONENT, "street", "road");
    expect(Object.keys(JSON.parse(fs.text(COMPONENT_STORE)!))).toEqual(["road"]);
  });

  it("an element without entries or a page without a file is left alone", async () => {
    const { pfs, fs } = project({ user: USER });
    const before = fs.text(STORE);
    expect(await renameElementSnapshots(pfs, PAGE, "other", "x")).toEqual({ success: true, changed: false });
    expect(await deleteElementSnapshots(pfs, `${PROJECT}/page/None.page.vqmx`, "x")).toEqual({
      success: true,
      changed: false,
    });
    expect(fs.text(STORE)).toBe(before);
  });

  it("delete removes the images and the key", async () => {
    const { pfs, fs } = project({ user: USER, password: [{ testLabel: "t1", snapshot: "p1.png" }] });
    await deleteElementSnapshots(pfs, PAGE, "user");
    expect(JSON.parse(fs.text(STORE)!)).toEqual({ password: [{ testLabel: "t1", snapshot: "p1.png" }] });
    expect(await fs.exists(`${PROJECT}/page/ke__autoheal/Login/u1.png`)).toBe(false);
    expect(await fs.exists(`${PROJECT}/page/ke__autoheal/Login/u2.png`)).toBe(false);
    expect(fs.text(`${PROJECT}/page/ke__autoheal/Login/p1.png`)).toBe("p1");
  });

  it.each(["../../secret.png", "/work/proj/page/secret.png", "..", "", 7])(
    "an image named %j is neither deleted nor copied",
    async (bad) => {
      const { pfs, fs } = project({ user: [{ testLabel: "t1", snapshot: bad }, ...USER] });
      await copyElementSnapshots(pfs, { pagePath: PAGE, name: "user" }, { pagePath: COMPONENT, name: "user" });
      expect(JSON.parse(fs.text(COMPONENT_STORE)!).user).toEqual(USER);
      await deleteElementSnapshots(pfs, PAGE, "user");
      expect(fs.text(`${PROJECT}/page/secret.png`)).toBe("keep me");
      expect(JSON.parse(fs.text(STORE)!)).toEqual({});
    },
  );

  it("copy to another page copies the images", async () => {
    const { pfs, fs } = project({ user: USER });
    await copyElementSnapshots(pfs, { pagePath: PAGE, name: "user" }, { pagePath: COMPONENT, name: "user_1" });
    expect(JSON.parse(fs.text(COMPONENT_STORE)!)).toEqual({ user_1: USER });
    expect(fs.text(`${PROJECT}/page/forms/ke__autoheal/Address/u1.png`)).toBe("u1");
    expect(JSON.parse(fs.text(STORE)!).user).toEqual(USER);
  });

  it("a pasted copy on the same page gets images of its own", async () => {
    const { pfs, fs } = project({ user: USER });
    await copyElementSnapshots(pfs, { pagePath: PAGE, name: "user" }, { pagePath: PAGE, name: "user_copy" });
    const store = JSON.parse(fs.text(STORE)!);
    expect(store.user_copy.map((e: { snapshot: string }) => e.snapshot)).toEqual([
      "u1_user_copy.png",
      "u2_user_copy.png",
    ]);
    await deleteElementSnapshots(pfs, PAGE, "user_copy");
    expect(fs.text(`${PROJECT}/page/ke__autoheal/Login/u1.png`)).toBe("u1");
  });

  it("move copies first and then clears the source", async () => {
    const { pfs, fs } = project({ user: USER });
    await moveElementSnapshots(pfs, { pagePath: PAGE, name: "user" }, { pagePath: COMPONENT, name: "user" });
    expect(JSON.parse(fs.text(COMPONENT_STORE)!)).toEqual({ user: USER });
    expect(JSON.parse(fs.text(STORE)!)).toEqual({});
    expect(fs.text(`${PROJECT}/page/forms/ke__autoheal/Address/u2.png`)).toBe("u2");
    expect(await fs.exists(`${PROJECT}/page/ke__autoheal/Login/u2.png`)).toBe(false);
  });

  it("a failed copy keeps the source entries", async () => {
    const { pfs, fs } = project({ user: USER });
    fs.failWrites.set(COMPONENT_STORE, "disk full");
    const r = await moveElementSnapshots(pfs, { pagePath: PAGE, name: "user" }, { pagePath: COMPONENT, name: "user" });
    expect(r).toEqual({ success: false, path: COMPONENT_STORE });
    expect(JSON.parse(fs.text(STORE)!).user).toEqual(USER);
    expect(fs.text(`${PROJECT}/page/ke__autoheal/Login/u1.png`)).toBe("u1");
  });
});
