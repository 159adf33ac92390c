import { describe, expect, test } from "vitest";
import {
  type ConstantGroup,
  constantFileOfVariable,
  constantsFileText,
  defaultEnvironmentOf,
  groupsOfText,
  listProjectConstants,
  lookupConstant,
  parseEnvironmentFile,
  readConstantValue,
  readSiteUrl,
  resolveConstant,
  saveConstants,
  variableNameOf,
} from "./constants";
import { FileType } from "./fileTypes";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";

const c = (name: string, value: string, type = "text") => ({ name, type, value });
const groups: ConstantGroup[] = [
  { environments: ["default"], isDefault: true, constants: [c("user", "d-user"), c("only", "d-only")] },
  { environments: ["staging"], isDefault: false, constants: [c("user", "s-user")] },
  { environments: ["staging", "qa"], isDefault: false, constants: [c("user", "sq-user")] },
];

describe("lookup", () => {
  test.each([
    ["staging", "user", true, "sq-user"],
    ["qa", "user", true, "sq-user"],
    ["staging", "only", true, "d-only"],
    ["staging", "only", false, undefined],
    ["prod", "user", true, "d-user"],
    ["prod", "user", false, undefined],
    ["prod", "missing", true, undefined],
  ])("%s %s (default allowed %s)", (env, name, allow, expected) => {
    expect(lookupConstant(groups, env, name, allow)?.value).toBe(expected);
  });
});

describe("saveConstants", () => {
  const file = "global-data/urls.const.vqmx";
  const site = [c("SITE_URL", "http://s.test", "url")];
  const read = (fs: ReturnType<typeof fixtureProject>["fs"]) => JSON.parse(fs.text(`${PROJECT}/${file}`) ?? "null");

  test("no folder: the default group and the environment's", async () => {
    const { fs, pfs } = fixtureProject();
    expect((await saveConstants(pfs, file, [PROJECT], "staging", site)).success).toBe(true);
    expect(read(fs)).toEqual([
      { environments: ["default"], isDefault: true, constants: [] },
      { environments: ["staging"], isDefault: false, constants: site },
    ]);
    expect(fs.text(`${PROJECT}/${file}`)).toContain('\n    {\n        "environments"');
  });

  test("missing file in an existing folder starts the same way", async () => {
    const { fs, pfs } = fixtureProject({ [`${PROJECT}/global-data/other.txt`]: "x" });
    await saveConstants(pfs, file, [PROJECT], "staging", site);
    expect(read(fs)[0]).toEqual({ environments: ["default"], isDefault: true, constants: [] });
    expect(read(fs)).toHaveLength(2);
  });

  test("existing group: same name updated, new appended; other groups untouched", async () => {
    const initial = [
      { environments: ["default"], isDefault: true, constants: [c("SITE_URL", "http://d.test", "url")] },
      {
        environments: ["staging"],
        isDefault: false,
        constants: [c("SITE_URL", "http://old.test", "url"), c("k", "v")],
      },
    ];
    const { fs, pfs } = fixtureProject({ [`${PROJECT}/${file}`]: JSON.stringify(initial) });
    await saveConstants(pfs, file, [PROJECT], "staging", [...site, c("n", "1", "number")]);
    expect(read(fs)).toEqual([
      initial[0],
      {
        environments: ["staging"],
        isDefault: false,
        constants: [c("SITE_URL", "http://s.test", "url"), c("k", "v"), c("n", "1", "number")],
      },
    ]);
  });

  test("a group listing several environments is not the environment's own", async () => {
    const initial = [{ environments: ["staging", "qa"], isDefault: false, constants: [] }];
    const { fs, pfs } = fixtureProject({ [`${PROJECT}/${file}`]: JSON.stringify(initial) });
    await saveConstants(pfs, file, [PROJECT], "staging", site);
    expect(read(fs)).toEqual([...initial, { environments: ["staging"], isDefault: false, constants: site }]);
  });

  test.each([["{not json"], ['{"a": 1}']])("an unparsable file %s is left alone and the save fails", async (text) => {
    const { fs, pfs } = fixtureProject({ [`${PROJECT}/${file}`]: text });
    const result = await saveConstants(pfs, file, [PROJECT], "staging", site);
    expect(result.success).toBe(false);
    expect(fs.text(`${PROJECT}/${file}`)).toBe(text);
  });
});

describe("reading values", () => {
  const urls = JSON.stringify([
    { environments: ["default"], isDefault: true, constants: [c("SITE_URL", "http://d.test", "url")] },
    { environments: ["staging"], isDefault: false, constants: [c("SITE_URL", "http://s.test", "url")] },
  ]);
  test("staging, default fallback, default not allowed, missing file", async () => {
    const { pfs } = fixtureProject({
      [`${PROJECT}/global-data/urls.const.vqmx`]: urls,
      [`${PROJECT}/global-data/secrets/keys.secrets.vqmx`]: JSON.stringify([
        { environments: ["default"], isDefault: true, constants: [c("api", "ENC")] },
      ]),
    });
    expect(await resolveConstant(pfs, "urls.SITE_URL", [PROJECT], "staging")).toBe("http://s.test");
    expect(await resolveConstant(pfs, "urls.SITE_URL", [PROJECT], "prod")).toBe("http://d.test");
    expect(await readSiteUrl(pfs, PROJECT, "prod")).toBe("http://d.test");
    expect(await readConstantValue(pfs, "global-data/urls.const.vqmx", [PROJECT], "prod", "SITE_URL", false)).toBe(
      undefined,
    );
    expect(await resolveConstant(pfs, "secrets.keys.api", [PROJECT], "x")).toBe("ENC");
    expect(await resolveConstant(pfs, "constants.none.x", [PROJECT], "x")).toBe(undefined);
  });
});

describe("variable names", () => {
  test.each([
    ["urls.const.vqmx", "SITE_URL", "urls.SITE_URL"],
    ["constants/app.const.vqmx", "user", "constants.app.user"],
    ["constants/deep/er/app.const.vqmx", "user", "constants.deep.er.app.user"],
    ["secrets/keys.secrets.vqmx", "token", "secrets.keys.token"],
    ["storage-states/dev/a.json", "x", undefined],
  ])("%s %s", (path, name, expected) => {
    expect(variableNameOf(path, name)).toBe(expected);
  });

  test.each([
    ["urls.SITE_URL", `${PROJECT}/global-data/urls.const.vqmx`, "SITE_URL", FileType.URL_CONSTANTS],
    ["constants.app.user", `${PROJECT}/global-data/constants/app.const.vqmx`, "user", FileType.CONSTANTS],
    ["constants.deep.app.user", `${PROJECT}/global-data/constants/deep/app.const.vqmx`, "user", FileType.CONSTANTS],
    ["secrets.keys.token", `${PROJECT}/global-data/secrets/keys.secrets.vqmx`, "token", FileType.SECRETS],
    ["::secrets.keys.token::", `${PROJECT}/global-data/secrets/keys.secrets.vqmx`, "token", FileType.SECRETS],
  ])("file of %s", (variable, path, name, type) => {
    expect(constantFileOfVariable(variable, [PROJECT])).toEqual({
      file: { name: path.slice(path.lastIndexOf("/") + 1), path, type },
      name,
    });
  });
  test("a name without a file part has no file", () => {
    expect(constantFileOfVariable("user", [PROJECT])).toBe(undefined);
    expect(constantFileOfVariable("a..b", [PROJECT])).toBe(undefined);
  });

  test("listProjectConstants: every file, each name once across groups, unreadable files skipped", async () => {
    const two = (name: string) => [
      { environments: ["default"], isDefault: true, constants: [c(name, "1"), c("", "skip")] },
      { environments: ["qa"], isDefault: false, constants: [c(name, "2"), c("n", "3", "number")] },
    ];
    const { pfs } = fixtureProject({
      [`${PROJECT}/global-data/urls.const.vqmx`]: JSON.stringify(two("SITE_URL")),
      [`${PROJECT}/global-data/constants/app.const.vqmx`]: JSON.stringify(two("user")),
      [`${PROJECT}/global-data/secrets/keys.secrets.vqmx`]: JSON.stringify(two("token")),
      [`${PROJECT}/global-data/constants/broken.const.vqmx`]: "{",
      [`${PROJECT}/global-data/storage-states/dev/a.json`]: "[]",
    });
    expect(await listProjectConstants(pfs, PROJECT)).toEqual([
      { name: "constants.app.user", type: "text" },
      { name: "constants.app.n", type: "number" },
      { name: "secrets.keys.token", type: "text" },
      { name: "secrets.keys.n", type: "number" },
      { name: "urls.SITE_URL", type: "text" },
      { name: "urls.n", type: "number" },
    ]);
  });
});

describe("file texts", () => {
  test("an empty file shows one default group with one empty constant of the type", () => {
    for (const text of ["", "  ", "[]"])
      expect(groupsOfText(text, "url")).toEqual({
        success: true,
        data: [{ environments: ["default"], isDefault: true, constants: [{ name: "", type: "url", value: "" }] }],
      });
    expect(groupsOfText("{").success).toBe(false);
  });
  test("environment file and its default", () => {
    const r = parseEnvironmentFile(JSON.stringify({ environments: [{ name: "a" }, { name: "b", isLocal: true }] }));
    expect(r.success && defaultEnvironmentOf(r.data)).toBe("a");
    const d = parseEnvironmentFile(JSON.stringify({ environments: [{ name: "a" }], default: "b" }));
    expect(d.success && defaultEnvironmentOf(d.data)).toBe("b");
    expect(parseEnvironmentFile("[1]").success).toBe(false);
    expect(parseEnvironmentFile("")).toEqual({ success: true, data: { environments: [] } });
  });
});

describe("constantsFileText", () => {
  const mark = "\u0000constants\u0000";
  test.each<[string, ConstantGroup[]]>([
    ["no groups", []],
    ["the lookup's groups", groups],
    ["a group without constants", [{ environments: [], isDefault: false, constants: [] }]],
    [
      "keys in the file's order and keys of its own",
      [
        {
          note: { by: ["a", "b"] },
          constants: [{ value: 'say "hi"\n\u2028é', extra: [1, { x: null }], name: "n", type: "text" }],
          environments: ["qa"],
          isDefault: false,
        } as unknown as ConstantGroup,
      ],
    ],
    ["a group holding the placeholder's text", [{ environments: [mark], isDefault: false, constants: [c("a", mark)] }]],
  ])("writes %s as JSON.stringify does", (_, list) => {
    expect(constantsFileText(list)).toBe(JSON.stringify(list, null, 4));
  });

  test("a constant changed after a write is written with its new value", () => {
    const list: ConstantGroup[] = [
      { environments: ["default"], isDefault: true, constants: [c("a", "1"), c("b", "2")] },
    ];
    constantsFileText(list);
    list[0].constants[1].value = "3";
    (list[0].constants[0] as unknown as Record<string, string>).extra = "x";
    expect(constantsFileText(list)).toBe(JSON.stringify(list, null, 4));
  });

  test.each<[string, (list: ConstantGroup[]) => void]>([
    ["a constant pushed onto the same list", (l) => l[0].constants.push(c("c", "3"))],
    ["two constants swapped in the same list", (l) => l[0].constants.reverse()],
    ["a constant put in place of another", (l) => (l[0].constants[0] = c("z", "9"))],
    ["the group's environments changed", (l) => l[0].environments.push("qa")],
    ["the other group's constants moved to this group", (l) => (l[0].constants = l[1].constants)],
  ])("after a write, %s is written as it now is", (_, change) => {
    const list: ConstantGroup[] = [
      { environments: ["default"], isDefault: true, constants: [c("a", "1"), c("b", "2")] },
      { environments: ["qa"], isDefault: false, constants: [c("a", "5")] },
    ];
    constantsFileText(list);
    change(list);
    expect(constantsFileText(list)).toBe(JSON.stringify(list, null, 4));
  });
});
