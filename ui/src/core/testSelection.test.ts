import { describe, expect, it } from "vitest";
import { FileType } from "./fileTypes";
import { ProjectFs } from "./projectFs";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";
import {
  featureDisplayName,
  findTestByDisplayName,
  listTestFiles,
  testDisplayName,
  testMatchesFeature,
  testMatchesMobileOs,
  testMatchesPriority,
  testMatchesTags,
  testPathOfDisplayName,
  testsInFolders,
  testsOfFeature,
} from "./testSelection";

const T = `${PROJECT}/test`;
const meta = (lines: Record<string, string>) =>
  Object.entries(lines)
    .map(([k, v]) => `>>${k}: ${v}\n`)
    .join("") + "\n--Reload page-- \n";

function project() {
  return fixtureProject({
    [`${T}/auth/login.web.tc.vqmx`]: meta({ feature: "shop > Cart", priority: "0", tags: "smoke, login" }),
    [`${T}/auth/token.api.tc.vqmx`]: meta({ priority: "2", tags: "api" }),
    [`${T}/phone.mobile.tc.vqmx`]: meta({ mobileOs: "android", tags: "" }),
    [`${T}/any.mobile.tc.vqmx`]: meta({ mobileOs: "" }),
    [`${T}/deep/er/x.web.tc.vqmx`]: meta({ feature: "shop > Cart" }),
    [`${PROJECT}/feature/shop/Cart.feature.vqmx`]: "",
    [`${PROJECT}/outside.web.tc.vqmx`]: meta({}),
  });
}
const entry = (rel: string) => ({ name: rel.split("/").pop()!, path: `${T}/${rel}`, type: FileType.WEB_TEST_CASE });

describe("display names", () => {
  it.each([
    [`${T}/auth/login.web.tc.vqmx`, "auth > login.web"],
    [`${T}/phone.mobile.tc.vqmx`, "phone.mobile"],
  ])("%s is %s and back", (path, name) => {
    expect(testDisplayName(path, T)).toBe(name);
    expect(testDisplayName(path, T + "/")).toBe(name);
    expect(testPathOfDisplayName(` ${name} `, PROJECT)).toBe(path);
  });

  it("names a feature without its extension", () => {
    expect(featureDisplayName(`${PROJECT}/feature/shop/Cart.feature.vqmx`, `${PROJECT}/feature`)).toBe("shop > Cart");
  });

  it.each(["..  > outside.web", "a >  > b.web", ". > b.web", "", "a/../../x.web"])(
    "a name with an empty, '.' or '..' piece finds no test: %j",
    async (name) => {
      const { pfs } = project();
      expect(testPathOfDisplayName(name, PROJECT)).toBeUndefined();
      expect(await findTestByDisplayName(pfs, name, [PROJECT])).toBeUndefined();
    },
  );
});

describe("finding and listing tests", () => {
  it.each([
    ["auth > login.web", FileType.WEB_TEST_CASE, `${T}/auth/login.web.tc.vqmx`],
    ["auth>token.api", FileType.API_TEST_CASE, `${T}/auth/token.api.tc.vqmx`],
    ["phone.mobile", FileType.MOBILE_TEST_CASE, `${T}/phone.mobile.tc.vqmx`],
    // The first piece with a point is the file; the rest is not walked.
    ["auth > login.web > more", FileType.WEB_TEST_CASE, `${T}/auth/login.web.tc.vqmx`],
  ])("walks %j", async (name, type, path) => {
    const { pfs } = project();
    expect(await findTestByDisplayName(pfs, name, [PROJECT])).toEqual({ name: path.split("/").pop(), path, type });
  });

  it.each(["auth > missing.web", "auth", "nope > x.web"])("finds nothing for %j", async (name) => {
    const { pfs } = project();
    expect(await findTestByDisplayName(pfs, name, [PROJECT])).toBeUndefined();
  });

  it("lists every test below the base, typed by kind", async () => {
    const { pfs } = project();
    const files = await listTestFiles(pfs, [T]);
    expect(files.map((f) => [f.path.slice(T.length + 1), f.type]).sort()).toEqual([
      ["any.mobile.tc.vqmx", FileType.MOBILE_TEST_CASE],
      ["auth/login.web.tc.vqmx", FileType.WEB_TEST_CASE],
      ["auth/token.api.tc.vqmx", FileType.API_TEST_CASE],
      ["deep/er/x.web.tc.vqmx", FileType.WEB_TEST_CASE],
      ["phone.mobile.tc.vqmx", FileType.MOBILE_TEST_CASE],
    ]);
  });

  it("walks folders in order, only those that exist, only of the suite's type", async () => {
    const { pfs } = project();
    const found = await testsInFolders(pfs, ["deep > er", "missing", "auth", ".."], { testType: "web" }, [PROJECT]);
    expect(found.map((f) => f.path)).toEqual([`${T}/deep/er/x.web.tc.vqmx`, `${T}/auth/login.web.tc.vqmx`]);
    const api = await testsInFolders(pfs, ["auth"], { testType: "api" }, [PROJECT]);
    expect(api.map((f) => f.path)).toEqual([`${T}/auth/token.api.tc.vqmx`]);
  });

  it("finds the tests of a feature by its display name", async () => {
    const { pfs } = project();
    const tests = await testsOfFeature(pfs, `${PROJECT}/feature/shop/Cart.feature.vqmx`, PROJECT);
    expect(tests.sort()).toEqual([`${T}/auth/login.web.tc.vqmx`, `${T}/deep/er/x.web.tc.vqmx`]);
  });
});

describe("filters", () => {
  const cases: [string, (pfs: ReturnType<typeof project>["pfs"]) => Promise<{ isMatching: boolean }>, boolean][] = [
    ["feature in the list", (p) => testMatchesFeature(p, entry("auth/login.web.tc.vqmx"), ["shop > Cart"]), true],
    ["feature not in the list", (p) => testMatchesFeature(p, entry("auth/login.web.tc.vqmx"), ["Cart"]), false],
    ["no feature", (p) => testMatchesFeature(p, entry("auth/token.api.tc.vqmx"), ["shop > Cart"]), false],
    ["OS listed", (p) => testMatchesMobileOs(p, entry("phone.mobile.tc.vqmx"), ["ios", "android"]), true],
    ["OS not listed", (p) => testMatchesMobileOs(p, entry("phone.mobile.tc.vqmx"), ["ios"]), false],
    ["no OS given", (p) => testMatchesMobileOs(p, entry("phone.mobile.tc.vqmx"), []), true],
    ["test without OS", (p) => testMatchesMobileOs(p, entry("any.mobile.tc.vqmx"), ["ios"]), true],
    ["priority 0 as text", (p) => testMatchesPriority(p, entry("auth/login.web.tc.vqmx"), ["0"]), true],
    ["priority not listed", (p) => testMatchesPriority(p, entry("auth/token.api.tc.vqmx"), ["0", "1"]), false],
    ["no priority", (p) => testMatchesPriority(p, entry("phone.mobile.tc.vqmx"), [""]), false],
    ["tags [] and [smoke]", (p) => testMatchesTags(p, entry("auth/login.web.tc.vqmx"), [[], ["smoke"]]), true],
    [
      "tags [] and [smoke], untagged",
      (p) => testMatchesTags(p, entry("auth/token.api.tc.vqmx"), [[], ["smoke"]]),
      false,
    ],
    ["every list shares a tag", (p) => testMatchesTags(p, entry("auth/login.web.tc.vqmx"), [["smoke"], ["x"]]), false],
    ["no lists", (p) => testMatchesTags(p, entry("phone.mobile.tc.vqmx"), []), true],
    ["unreadable test", (p) => testMatchesTags(p, entry("gone.web.tc.vqmx"), []), false],
    ["unreadable test, OS", (p) => testMatchesMobileOs(p, entry("gone.web.tc.vqmx"), []), false],
  ];
  it.each(cases)("%s", async (_name, run, expected) => {
    const { pfs } = project();
    const r = await run(pfs);
    expect(r.isMatching).toBe(expected);
    expect("file" in r && r.file !== undefined).toBe(expected);
  });

  it("reads only the metadata lines", async () => {
    const { pfs } = fixtureProject({ [`${T}/a.web.tc.vqmx`]: ">>tags: a\n\n--not a step at all\n#>>tags: b\n" });
    expect((await testMatchesTags(pfs, entry("a.web.tc.vqmx"), [["a"]])).isMatching).toBe(true);
  });
});

describe("metadata kept while the test folder is watched", () => {
  const LOGIN = `${T}/auth/login.web.tc.vqmx`;
  /** A project whose reads are counted, with a watch the test reports changes through. */
  function watched({ failWatch = false } = {}) {
    const fx = project();
    const watches: { path: string; report: (paths: string[]) => void; stopped: boolean }[] = [];
    let reads = 0;
    let gate: Promise<void> | undefined;
    const read = fx.fs.readTextFile.bind(fx.fs);
    fx.fs.readTextFile = async (path: string) => {
      reads++;
      const text = await read(path);
      await gate;
      return text;
    };
    const hold = () => {
      let release = () => {};
      gate = new Promise((r) => (release = r));
      return release;
    };
    const pfs = new ProjectFs({
      ...fx.pfs.env,
      watch: async (path, onChange) => {
        if (failWatch) throw new Error("no watch");
        const w = { path, report: (paths: string[]) => onChange({ paths }), stopped: false };
        watches.push(w);
        return async () => void (w.stopped = true);
      },
    });
    const smoke = () => testMatchesTags(pfs, entry("auth/login.web.tc.vqmx"), [["smoke"]]).then((m) => m.isMatching);
    const retag = (tags: string) => fx.fs.put(LOGIN, meta({ tags }));
    return { pfs, watches, smoke, retag, hold, reads: () => reads };
  }
  const listed = async (pfs: ProjectFs) => {
    await listTestFiles(pfs, [PROJECT, "test"]);
    await new Promise((r) => setTimeout(r, 0));
  };

  it("reads a listed test once and again after a reported change", async () => {
    const w = watched();
    await listed(w.pfs);
    expect(w.watches.map((x) => x.path)).toEqual([T]);
    expect(await w.smoke()).toBe(true);
    expect(await w.smoke()).toBe(true);
    expect(w.reads()).toBe(1);
    w.retag("full");
    w.watches[0].report([LOGIN]);
    expect(await w.smoke()).toBe(false);
  });

  it("keeps nothing that was read while a change came", async () => {
    const w = watched();
    await listed(w.pfs);
    const release = w.hold();
    const reading = w.smoke();
    await new Promise((r) => setTimeout(r, 0));
    w.retag("full");
    w.watches[0].report([LOGIN]);
    release();
    expect(await reading).toBe(true);
    expect(await w.smoke()).toBe(false);
  });

  it.each([
    ["the watch fails", { failWatch: true }],
    ["the folder was never listed", {}],
  ])("reads every time when %s", async (name, options) => {
    const w = watched(options);
    if (name !== "the folder was never listed") await listed(w.pfs);
    expect(await w.smoke()).toBe(true);
    w.retag("full");
    expect(await w.smoke()).toBe(false);
  });

  it("stops keeping when the folder itself goes, until it is listed again", async () => {
    const w = watched();
    await listed(w.pfs);
    await w.smoke();
    w.watches[0].report([`${PROJECT}`]);
    await new Promise((r) => setTimeout(r, 0));
    expect(w.watches[0].stopped).toBe(true);
    w.retag("full");
    expect(await w.smoke()).toBe(false);
    await listed(w.pfs);
    expect(w.watches).toHaveLength(2);
  });
});
