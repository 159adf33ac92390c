import { describe, expect, it } from "vitest";
import {
  LocatorFixer,
  MISSING_FIELDS,
  NOTHING_USED,
  NOT_JSON,
  locatorFixBar,
  locatorFixTitle,
  parseLocatorFixText,
  resolveFixElement,
} from "./locatorFix";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";

const LOGIN = `${PROJECT}/page/Login.page.vqmx`;
const PAGE_TEXT = [
  ">>summary: ",
  "",
  "==user;CSS;#old;Input;[XPATH://input^^CSS:.user];[];[];;==",
  "==pass;CSS;#pass;Input;[CSS:.p];[];[];;==",
  "",
].join("\n");

describe("report loading", () => {
  it.each([
    ["not json", "{oops", NOT_JSON],
    ["no lists", "{}", MISSING_FIELDS],
    ["an array", "[]", MISSING_FIELDS],
    ["empty lists", '{"backupLocatorsUsed": [], "fallbackLocatorsUsed": []}', NOTHING_USED],
    ["one empty list", '{"fallbackLocatorsUsed": []}', NOTHING_USED],
  ])("%s gives its text", (_, text, error) => {
    expect(parseLocatorFixText(text)).toEqual({ success: false, error });
  });

  it("keeps a report with only fallbacks", () => {
    const r = parseLocatorFixText(
      JSON.stringify({ fallbackLocatorsUsed: [{ element: "Login > user", fallback: { locator: "#u" } }] }),
    );
    expect(r.success && r.data.backupLocatorsUsed).toEqual([]);
    expect(r.success && r.data.fallbackLocatorsUsed).toHaveLength(1);
    expect(locatorFixTitle(0, 1)).toBe("Fix the failing main locators with autohealed locators");
  });

  it.each([
    [1, 1, "Fix the failing main locators with backups and autohealed locators"],
    [2, 0, "Fix the failing main locators with backups"],
  ])("title of %i backups and %i fallbacks", (b, f, title) => {
    expect(locatorFixTitle(b, f)).toBe(title);
  });

  it.each([
    [[{}], [{ status: "fixed" }], "Backup and auto-healed locators used for 2 elements", false],
    [[{ status: "todo" }], [], "Backup locator used for 1 elements", false],
    [[], [{ status: "ignored" }], "Auto-healed locator used for 1 elements No pending actions.", true],
  ])("bar of %j and %j", (b, f, text, done) => {
    expect(locatorFixBar(b, f)).toEqual({ text, done });
  });
  it("no bar without fixes", () => expect(locatorFixBar([], [])).toBeUndefined());
});

describe("fixing", () => {
  const setup = () => {
    const p = fixtureProject({ [LOGIN]: PAGE_TEXT });
    return { ...p, files: { pfs: p.pfs, projectDir: PROJECT }, fixer: new LocatorFixer({ pfs: p.pfs, projectDir: PROJECT }) };
  };

  it("a backup row takes the working backup as main locator", async () => {
    const { fs, fixer } = setup();
    const r = await fixer.fix({
      kind: "backup",
      row: { element: "Login > user", locatorType: "XPATH", locator: "//input" },
    });
    expect(r.success).toBe(true);
    expect(fs.text(LOGIN)).toContain("==user;XPATH;//input;Input;[CSS:.user];[];[];;==");
  });

  it.each([
    ["with backups", [{ locatorType: "CSS", locator: ".new" }], "==user;CSS;#healed;Input;[CSS:.new];[];[];;=="],
    ["without backups", undefined, "==user;CSS;#healed;Input;[XPATH://input^^CSS:.user];[];[];;=="],
  ])("a fallback row %s", async (_, backupLocators, line) => {
    const { fs, fixer } = setup();
    const r = await fixer.fix({
      kind: "fallback",
      row: { element: "Login > user", fallback: { locatorType: "CSS", locator: "#healed", backupLocators } },
    });
    expect(r.success).toBe(true);
    expect(fs.text(LOGIN)).toContain(line);
  });

  it.each([
    ["missing page", "Nowhere > user"],
    ["missing element", "Login > nobody"],
    ["outside the page folder", ".. > Login > user"],
    ["no page at all", "user"],
  ])("%s fails with UNKNOWN", async (_, element) => {
    const { fs, fixer } = setup();
    const r = await fixer.fix({ kind: "backup", row: { element, locatorType: "CSS", locator: "#x" } });
    expect(r).toMatchObject({ success: false, errorCode: "UNKNOWN" });
    expect(fs.text(LOGIN)).toBe(PAGE_TEXT);
  });

  it("fixes on one page started together all reach the file", async () => {
    const { fs, fixer } = setup();
    const results = await Promise.all([
      fixer.fix({ kind: "backup", row: { element: "Login > user", locatorType: "CSS", locator: ".user" } }),
      fixer.fix({ kind: "backup", row: { element: "Login > pass", locatorType: "CSS", locator: ".p" } }),
    ]);
    expect(results.every((r) => r.success)).toBe(true);
    expect(fs.text(LOGIN)).toContain("==user;CSS;.user;Input;[XPATH://input];[];[];;==");
    expect(fs.text(LOGIN)).toContain("==pass;CSS;.p;Input;[];[];[];;==");
  });

  it("fix all reports the first failure and keeps the fixed rows", async () => {
    const { fs, fixer } = setup();
    const r = await fixer.fixAll([
      { kind: "backup", row: { element: "Login > user", locatorType: "CSS", locator: ".user" } },
      { kind: "backup", row: { element: "Login > ghost", locatorType: "CSS", locator: ".g" } },
      { kind: "fallback", row: { element: "Login > pass", fallback: { locatorType: "id", locator: "pw" } } },
    ]);
    expect(r.fixed).toEqual([0, 2]);
    expect(r.firstFailure).toMatchObject({ success: false, errorCode: "UNKNOWN", path: LOGIN });
    expect(fs.text(LOGIN)).toContain("==pass;id;pw;");
  });

  it("resolves parameterised and nested names under the page folder", async () => {
    const { pfs } = fixtureProject({ [`${PROJECT}/page/a/B.component.vqmx`]: ">>summary: \n\n" });
    expect(await resolveFixElement({ pfs, projectDir: PROJECT }, "a > B > row (n)")).toEqual({
      pagePath: `${PROJECT}/page/a/B.component.vqmx`,
      name: "row",
    });
  });
});
