import { describe, expect, it } from "vitest";
import type { PageElement } from "./page";
import { parsePage, ProjectStepLookup, serializePage } from "./page";
import {
  allowedSystems,
  commitBackups,
  commitElement,
  elementFromClipboard,
  filterElements,
  insertElement,
  moveClash,
  moveCopyName,
  pasteElement,
  pastedName,
  removeAndMerge,
  renameInFunctions,
  splitImplementation,
  swapOs,
} from "./pageElements";
import { LOGIN_PAGE, PROJECT, fixtureProject } from "./testing/fixtureProject";

const el = (name: string, locator = "#" + name, extra: Partial<PageElement> = {}): PageElement => ({
  name,
  locatorType: "CSS",
  locator,
  elementType: "",
  backupLocators: [],
  params: [],
  ...extra,
});

describe("element commit", () => {
  const list = [el("user"), el("password"), el("row", "//tr")];
  const cases: {
    name: string;
    index: number;
    edited: PageElement;
    error?: string;
    rename?: { oldName: string; newName: string };
    params?: string[];
  }[] = [
    { name: "duplicate refused", index: 0, edited: el("password"), error: "Element with name password already exists" },
    { name: "own name kept", index: 1, edited: el("password", "#p2"), params: [] },
    {
      name: "params from the locator",
      index: 2,
      edited: el("row", "//tr[${n}]/td[${col}]"),
      params: ["n", "col"],
    },
    {
      name: "rename reported for snapshots",
      index: 0,
      edited: el("login"),
      rename: { oldName: "user", newName: "login" },
      params: [],
    },
    { name: "trimmed name clash", index: 0, edited: el(" password "), error: "Element with name password already exists" },
  ];
  it.each(cases)("$name", ({ index, edited, error, rename, params }) => {
    const r = commitElement(list, index, edited);
    if (error) {
      expect(r).toEqual({ success: false, error });
      return;
    }
    expect(r.success).toBe(true);
    if (!r.success) return;
    expect(r.data.rename).toEqual(rename);
    expect(r.data.elements[index].params?.map((p) => p.key)).toEqual(params);
    expect(r.data.elements.length).toBe(list.length);
  });

  it("a new row's first commit is no rename", () => {
    const { elements, index } = insertElement(list, 1);
    expect(index).toBe(1);
    expect(elements[1].name).toBe("");
    const r = commitElement(elements, 1, el("email"));
    expect(r.success && r.data.rename).toBeUndefined();
    expect(insertElement(list).index).toBe(3);
  });

  it("the secondary variant follows the name", () => {
    const mobile = splitImplementation(el("buy"));
    const r = commitElement([mobile], 0, { ...mobile, name: "pay" });
    expect(r.success && r.data.elements[0].secondary?.name).toBe("pay");
  });
});

describe("paste and copy names", () => {
  it.each([
    ["login", [], "login"],
    ["login", ["login"], "login_copy"],
    ["login", ["login", "login_copy"], "login_copy1"],
    ["login", ["login", "login_copy", "login_copy1", "login_copy2"], "login_copy3"],
  ])("pasting %s among %j gives %s", (name, taken, expected) => {
    expect(pastedName(name, taken)).toBe(expected);
  });

  it("pastes above a row and leaves the copied element alone", () => {
    const source = el("login", "#l", { backupLocators: [{ locatorType: "CSS", locator: "#b" }] });
    const r = pasteElement([el("login"), el("login_copy")], source, 0);
    expect(r.name).toBe("login_copy1");
    expect(r.elements.map((e) => e.name)).toEqual(["login_copy1", "login", "login_copy"]);
    r.elements[0].backupLocators?.push({ locatorType: "CSS", locator: "#c" });
    expect(source.backupLocators).toHaveLength(1);
  });

  it.each([
    [{ name: "x", locator: "#x" }, "x"],
    [{ locator: "#y", other: 1 }, ""],
    [{ name: "z" }, undefined],
    [["a"], undefined],
    ["text", undefined],
  ])("clipboard %j pastes as %s", (data, name) => {
    expect(elementFromClipboard(data)?.name).toBe(name);
  });

  it.each([
    ["login", [], "login_1"],
    ["login", ["login", "login_copy"], "login_3"],
    ["login", ["login", "login_3"], "login_4"],
    ["login", ["loginA", "login_2"], "login_3"],
  ])("moving a copy of %s into %j names it %s", (name, dest, expected) => {
    expect(moveCopyName(name, dest.map((d) => el(d)))).toBe(expected);
  });
});

describe("mobile variants", () => {
  const base = el("buy", "buy_id", { mobileOs: "all", locatorType: "id" });

  it("split makes android with an ios variant of the same name", () => {
    const s = splitImplementation(base);
    expect(s).toMatchObject({ name: "buy", mobileOs: "android", hasSecondary: true });
    expect(s.secondary).toMatchObject({ name: "buy", mobileOs: "ios", locator: "buy_id" });
    expect(s.secondary?.secondary).toBeUndefined();
  });

  it.each([
    ["main", "buy_id"],
    ["secondary", "ios_id"],
  ] as const)("remove and merge keeping %s", (keep, locator) => {
    const s = splitImplementation(base);
    s.secondary = { ...s.secondary!, locator: "ios_id" };
    const m = removeAndMerge(s, keep);
    expect(m).toMatchObject({ name: "buy", mobileOs: "all", locator });
    expect(m.hasSecondary).toBeUndefined();
    expect(m.secondary).toBeUndefined();
  });

  it("swap exchanges the systems and survives a round trip through the file", async () => {
    const s = swapOs(splitImplementation(base));
    expect([s.mobileOs, s.secondary?.mobileOs]).toEqual(["ios", "android"]);
    const text = serializePage({ metaData: {}, elements: [s], functions: [] }, "mobile");
    const back = await parsePage(text, { testType: "mobile" });
    expect(back.elements[0]).toMatchObject({ mobileOs: "ios", hasSecondary: true, secondary: { mobileOs: "android" } });
  });

  it.each([
    [["ios"], ["android"], ["ios"]],
    [undefined, ["android"], ["android"]],
    [[], [], ["android", "ios"]],
    [["windows"], undefined, ["android", "ios"]],
  ])("allowed systems of page %j and project %j", (page, project, expected) => {
    expect(allowedSystems(page, project)).toEqual(expected);
  });
});

describe("backups, search and clashes", () => {
  it("drops backups without a locator", () => {
    const r = commitBackups({ name: "a" }, [
      { locatorType: "CSS", locator: "#a" },
      { locatorType: "CSS", locator: " " },
    ]);
    expect(r).toEqual({ name: "a", locator: "", backupLocators: [{ locatorType: "CSS", locator: "#a" }] });
  });

  it("filters by name, ignoring case and blanks", () => {
    expect(filterElements([el("UserName"), el("pass"), el("user2")], "  user ")).toEqual([0, 2]);
    expect(filterElements([el("a"), el("b")], "")).toEqual([0, 1]);
  });

  it.each([
    [el("user"), [el("user", "#other")], "name"],
    [el("login", "#user"), [el("user", "#user")], "locator"],
    [el("login", "#x"), [el("user", "#user")], undefined],
    [el("login", "#user", { locatorType: "XPATH" }), [el("user", "#user")], undefined],
  ])("move of %j into %j clashes by %s", (moved, dest, clash) => {
    expect(moveClash(moved, dest)).toBe(clash);
  });
});

describe("rename inside the page's functions", () => {
  it("renames exact element references only and keeps the rest of the file", async () => {
    const { fs } = fixtureProject();
    const lookup = new ProjectStepLookup(fs, PROJECT);
    const page = await parsePage(LOGIN_PAGE, { filePath: `${PROJECT}/page/Login.page.vqmx`, lookup });
    const { functions, count } = renameInFunctions(page.functions, "user", "login");
    expect(count).toBe(2);
    const text = serializePage({ ...page, functions });
    expect(text).toBe(LOGIN_PAGE.split("{{user}}").join("{{login}}"));
    expect(serializePage(page)).toBe(LOGIN_PAGE);
  });
});
