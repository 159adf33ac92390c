import { describe, expect, it } from "vitest";
import { FileType } from "./fileTypes";
import {
  type ReferenceRename,
  fileReferenceOf,
  findFileUsages,
  patchText,
  renameReferences,
  renamedDisplay,
} from "./references";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";

const T = `${PROJECT}/test`;
const P = `${PROJECT}/page`;
const META = [
  ">>testDataType: ",
  ">>summary: ",
  ">>tags: ",
  ">>feature: ",
  ">>ticketUrl: ",
  ">>testCaseId: ",
  ">>importSource: ",
  ">>recorderName: ",
  ">>priority: ",
].join("\n");
const test = (...steps: string[]) => META + "\n\n" + steps.map((s) => s + "\n").join("");

const USES_LOGIN = test(
  "--Click on-- {{Login > user}} ",
  "__Login > login__ [[bob]] [[pw]] ",
  ">{\nconst a = 1;\n::--Click on-- {{Login > password}} \n}<",
  "--Click on-- {{Shop > Login > buy}} ",
  "::total = __Common::Login > add__ [[1]] ",
);
const USES_SHOP = test("--Click on-- {{Shop > Cart > buy}} ", "--Click on-- {{Shop > Login > buy}} ");
const USES_API = test("::apiResponse = --Call API-- {{Auth > getUser}} (([[42]])) ");
const USES_FN = test("::total = __Common::utils > add__ [[1]] ");
const HOME = ">>summary: \n\n\n^^go()\n\t--Click on-- {{Login > user}} \n\n^^\n";

function project() {
  return fixtureProject({
    [`${P}/Shop/Login.page.vqmx`]: ">>summary: \n\n==buy;CSS;#buy;Button;[];[];[];;==\n",
    [`${PROJECT}/custom-functions/functions/Login.fn.vqmx`]:
      "\n\n^^Common::add(n:number) -> number\n\t--Print log-- ::n:: \n\n^^\n",
    [`${T}/login.web.tc.vqmx`]: USES_LOGIN,
    [`${T}/shop.web.tc.vqmx`]: USES_SHOP,
    [`${T}/api.api.tc.vqmx`]: USES_API,
    [`${T}/fn.web.tc.vqmx`]: USES_FN,
    [`${P}/Home.page.vqmx`]: HOME,
  });
}

describe("what refers to an explorer entry", () => {
  it.each([
    [`${P}/Login.page.vqmx`, FileType.PAGE, { scope: "page", display: "Login" }],
    [`${P}/Shop/Cart.mpage.vqmx`, FileType.MOBILE_PAGE, { scope: "page", display: "Shop > Cart" }],
    [`${P}/Shop`, FileType.DIR, { scope: "page", display: "Shop" }],
    [`${PROJECT}/api/Auth.api.vqmx`, FileType.APIS, { scope: "api", display: "Auth" }],
    [`${PROJECT}/custom-functions/functions/utils.fn.vqmx`, FileType.FUNCTION, { scope: "custom", display: "utils" }],
    [`${T}/login.web.tc.vqmx`, FileType.WEB_TEST_CASE, undefined],
    [P, FileType.DIR, undefined],
  ])("%s", (path, type, ref) => {
    expect(fileReferenceOf(PROJECT, path, type)).toEqual(ref);
  });

  it.each([
    ["Login", "SignIn", "SignIn"],
    ["Shop > Login", "Entry", "Shop > Entry"],
  ])("%s renamed to %s is %s", (display, name, out) => expect(renamedDisplay(display, name)).toBe(out));
});

describe("usages of a file", () => {
  it("lists the using files and steps, never names that merely contain the display name", async () => {
    const { pfs } = project();
    const found = await findFileUsages(pfs, PROJECT, { path: `${P}/Login.page.vqmx`, type: FileType.PAGE });
    if (!found.success) throw new Error(found.error);
    expect(found.data.files.map((f) => [f.relativePath, f.steps.map((s) => s.index)])).toEqual([
      ["test/login.web.tc.vqmx", [1, 2, 3]],
      ["page/Home.page.vqmx", [1]],
    ]);
  });

  it("has none for a test", async () => {
    const { pfs } = project();
    const found = await findFileUsages(pfs, PROJECT, { path: `${T}/shop.web.tc.vqmx`, type: FileType.WEB_TEST_CASE });
    expect(found).toEqual({ success: true, data: { displayName: "", searchText: "", files: [] } });
  });
});

describe("keeping the file's own layout", () => {
  it.each([
    ["written form equals the file", "a\nx1\n", "a\nx1\n", "a\nx2\n", "a\nx2\n"],
    ["other metadata: only the changed line is replaced", "m\n\nx1\ny\n", "n\nx1\ny\n", "n\nx2\ny\n", "m\n\nx2\ny\n"],
    ["the line is not in the file: the written form", "m\nx1 \n", "n\nx1\n", "n\nx2\n", "n\nx2\n"],
  ])("%s", (_n, original, unchanged, rewritten, out) => expect(patchText(original, unchanged, rewritten)).toBe(out));
});

describe("rewriting references", () => {
  const LOGIN_AFTER = test(
    "--Click on-- {{SignIn > user}} ",
    "__SignIn > login__ [[bob]] [[pw]] ",
    ">{\nconst a = 1;\n::--Click on-- {{SignIn > password}} \n}<",
    "--Click on-- {{Shop > Login > buy}} ",
    "::total = __Common::Login > add__ [[1]] ",
  );
  it.each<[string, ReferenceRename, Record<string, string>]>([
    [
      "a page: its elements and functions, in tests and pages",
      { scope: "page", from: "Login", to: "SignIn", prefix: true },
      { [`${T}/login.web.tc.vqmx`]: LOGIN_AFTER, [`${P}/Home.page.vqmx`]: HOME.split("Login").join("SignIn") },
    ],
    [
      "a folder of pages",
      { scope: "page", from: "Shop", to: "Store", prefix: true },
      {
        [`${T}/shop.web.tc.vqmx`]: USES_SHOP.split("Shop").join("Store"),
        [`${T}/login.web.tc.vqmx`]: USES_LOGIN.split("Shop").join("Store"),
      },
    ],
    [
      "an API collection",
      { scope: "api", from: "Auth", to: "Identity", prefix: true },
      { [`${T}/api.api.tc.vqmx`]: USES_API.split("Auth").join("Identity") },
    ],
    [
      "a custom function file, page functions of the same name untouched",
      { scope: "custom", from: "utils", to: "helpers", prefix: true },
      { [`${T}/fn.web.tc.vqmx`]: USES_FN.split("utils").join("helpers") },
    ],
    [
      "one element by its exact name, a new name with $& kept as typed",
      { scope: "page", from: "Login > user", to: "Login > $&x", prefix: false },
      {
        [`${T}/login.web.tc.vqmx`]: USES_LOGIN.split("Login > user").join("Login > $&x"),
        [`${P}/Home.page.vqmx`]: HOME.split("Login > user").join("Login > $&x"),
      },
    ],
  ])("%s", async (_name, rename, expected) => {
    const { fs, pfs } = project();
    const before = new Map([...fs.files.keys()].map((p) => [p, fs.files.get(p)]));
    const paths = [`${T}/login.web.tc.vqmx`, `${T}/shop.web.tc.vqmx`, `${T}/api.api.tc.vqmx`, `${T}/fn.web.tc.vqmx`];
    const r = await renameReferences(
      pfs,
      PROJECT,
      [...paths, `${P}/Home.page.vqmx`].map((path) => ({ path })),
      rename,
    );
    expect(r.success && r.changes.map((c) => c.path).sort()).toEqual(Object.keys(expected).sort());
    for (const [path, bytes] of before) {
      if (path in expected) expect(await fs.readTextFile(path)).toBe(expected[path]);
      else expect(fs.files.get(path), path).toBe(bytes);
    }
  });

  it("writes nothing when a using file cannot be read", async () => {
    const { fs, pfs } = project();
    const rename: ReferenceRename = { scope: "page", from: "Login", to: "SignIn", prefix: true };
    const missing = await renameReferences(
      pfs,
      PROJECT,
      [{ path: `${T}/login.web.tc.vqmx` }, { path: `${T}/gone.web.tc.vqmx` }],
      rename,
    );
    expect(missing).toEqual({ success: false, errorCode: "UNKNOWN", paths: [`${T}/gone.web.tc.vqmx`], restored: true });
    expect(await fs.readTextFile(`${T}/login.web.tc.vqmx`)).toBe(USES_LOGIN);
  });

  it("puts written files back when a later write fails", async () => {
    const { fs, pfs } = project();
    fs.failWrites.set(`${P}/Home.page.vqmx`, "disk full");
    const r = await renameReferences(
      pfs,
      PROJECT,
      [{ path: `${T}/login.web.tc.vqmx` }, { path: `${P}/Home.page.vqmx` }],
      { scope: "page", from: "Login", to: "SignIn", prefix: true },
    );
    expect(r).toEqual({ success: false, errorCode: "UNKNOWN", paths: [`${P}/Home.page.vqmx`], restored: true });
    expect(await fs.readTextFile(`${T}/login.web.tc.vqmx`)).toBe(USES_LOGIN);
    expect(await fs.readTextFile(`${P}/Home.page.vqmx`)).toBe(HOME);
  });
});
