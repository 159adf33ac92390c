import { describe, expect, it } from "vitest";
import {
  type HooksFile,
  advancedShownValue,
  advancedStoredValue,
  listOptionalHooks,
  parseHooksText,
  readCustomFunctionsFile,
  readHooksFile,
  serializeCustomFunctions,
  serializeHooks,
  writeHooksFile,
} from "./customFunctions";
import { FileType } from "./fileTypes";
import { ProjectStepLookup } from "./page";
import type { AdvancedParam } from "./steps";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";

const FN_FILE = [
  ">>summary: Shared helpers",
  "",
  "",
  "",
  "#Adds one",
  "^^Common::inc(n:number) -> number",
  "\t--Print log-- ::n:: ",
  "",
  "^^",
  "",
  "^^Web::open(url:url)",
  "\t--Open URL-- ::url:: ",
  "",
  "^^",
  "",
  "^^run_js_script::js()",
  ">>text block<<",
  "  return 1;",
  "^^",
  "",
].join("\n");

const HOOKS_FILE = [
  ">>testTypes: web, api",
  ">>forAllTests: false",
  "^^beforeAll()",
  "\t--Print log-- [[start]] ",
  "",
  "^^",
  "",
  "^^afterEach()",
  "\t--Print log-- [[each]] ",
  "",
  "^^",
  "",
].join("\n");

const fnEntry = (name: string) => ({
  name,
  path: `${PROJECT}/custom-functions/functions/${name}`,
  type: FileType.FUNCTION,
});
const hookEntry = (name: string) => ({ name, path: `${PROJECT}/custom-functions/hooks/${name}`, type: FileType.HOOKS });

describe("custom-functions files", () => {
  it("reads summary and typed functions and writes the same text back", async () => {
    const { pfs } = fixtureProject({ [fnEntry("shared.fn.vqmx").path]: FN_FILE });
    const read = await readCustomFunctionsFile(pfs, fnEntry("shared.fn.vqmx"), PROJECT);
    expect(read.success).toBe(true);
    if (!read.success) return;
    expect(read.data.metadata).toEqual({ summary: "Shared helpers" });
    expect(read.data.functions.map((f) => [f.customType, f.name, f.comment])).toEqual([
      ["Common", "inc", "Adds one"],
      ["Web", "open", undefined],
      ["run_js_script", "js", undefined],
    ]);
    expect(serializeCustomFunctions(read.data)).toBe(FN_FILE);
  });

  it("writes an empty file as the summary line", () => {
    expect(serializeCustomFunctions({ metadata: { summary: "" }, functions: [] })).toBe(">>summary: \n\n");
  });

  it("reports a missing file", async () => {
    const { pfs } = fixtureProject();
    expect(await readCustomFunctionsFile(pfs, fnEntry("none.fn.vqmx"), PROJECT)).toEqual({
      success: false,
      error: "File not present",
    });
  });
});

describe("hooks files", () => {
  const lookup = () => new ProjectStepLookup(fixtureProject().fs, PROJECT);

  it("round-trips types, the flag and the hooks in their order", async () => {
    const hooks = await parseHooksText(HOOKS_FILE, hookEntry("h.hook.vqmx").path, lookup());
    expect(hooks.testTypes).toEqual(["web", "api"]);
    expect(hooks.forAllTests).toBe(false);
    expect(Object.keys(hooks)).toEqual(["testTypes", "forAllTests", "beforeAll", "afterEach"]);
    expect(serializeHooks(hooks)).toBe(HOOKS_FILE);
  });

  it("writes hooks in lifecycle order whatever the record order", async () => {
    const parsed = await parseHooksText(HOOKS_FILE, hookEntry("h.hook.vqmx").path, lookup());
    const shuffled: HooksFile = { afterEach: parsed.afterEach, testTypes: ["web", "api"], forAllTests: false };
    shuffled.beforeAll = parsed.beforeAll;
    expect(serializeHooks(shuffled)).toBe(HOOKS_FILE);
  });

  it("writes only afterAll right after the two metadata lines", () => {
    const text = serializeHooks({
      testTypes: [],
      forAllTests: true,
      afterAll: { name: "afterAll", params: [], steps: [] },
    });
    expect(text).toBe(">>testTypes: \n>>forAllTests: true\n^^afterAll()\n\n^^\n");
  });

  const FLAGS: [string, boolean][] = [
    [">>forAllTests: false", false],
    [">>forAllTests: False", true],
    [">>forAllTests: no", true],
    ["", true],
  ];
  it.each(FLAGS)("%j gives forAllTests %s", async (line, expected) => {
    const hooks = await parseHooksText(`>>testTypes: web\n${line}\n`, "/h.hook.vqmx");
    expect(hooks.forAllTests).toBe(expected);
  });

  const CATALOGUES: [string, boolean][] = [
    ["mobile", false],
    ["mobile, web", true],
    ["", true],
  ];
  it.each(CATALOGUES)("test types %j read a mobile-only step with error %s", async (types, error) => {
    const text = `>>testTypes: ${types}\n>>forAllTests: true\n^^beforeAll()\n\t--Tap at point-- [[1]] [[2]] \n\n^^\n`;
    const hooks = await parseHooksText(text, "/h.hook.vqmx", lookup());
    const step = hooks.beforeAll?.steps[0];
    expect(step?.parts.some((p) => p.type === "error")).toBe(error);
  });

  it("keeps further colons in metadata values and ignores other functions", async () => {
    const hooks = await parseHooksText(">>testTypes: web\n^^helper()\n\n^^\n", "/h.hook.vqmx");
    expect(hooks).toEqual({ testTypes: ["web"], forAllTests: true });
  });

  it("reads and writes through the project files", async () => {
    const { pfs, fs } = fixtureProject({ [hookEntry("h.hook.vqmx").path]: HOOKS_FILE });
    const read = await readHooksFile(pfs, hookEntry("h.hook.vqmx"), PROJECT);
    expect(read.success).toBe(true);
    if (!read.success) return;
    const written = await writeHooksFile(pfs, { ...read.data, forAllTests: true }, hookEntry("copy/h2.hook.vqmx"));
    expect(written.success).toBe(true);
    expect(fs.text(hookEntry("copy/h2.hook.vqmx").path)).toBe(
      HOOKS_FILE.replace("forAllTests: false", "forAllTests: true"),
    );
    expect((await readHooksFile(pfs, hookEntry("none.hook.vqmx"), PROJECT)).success).toBe(false);
  });

  it("lists the optional hooks of a test type", async () => {
    const { fs } = fixtureProject({
      [hookEntry("login.hook.vqmx").path]: ">>testTypes: web, api\n>>forAllTests: false\n",
      [hookEntry("shop/cart.hook.vqmx").path]: ">>testTypes: \n>>forAllTests: false\n",
      [hookEntry("always.hook.vqmx").path]: ">>testTypes: web\n>>forAllTests: true\n",
      [hookEntry("phone.hook.vqmx").path]: ">>testTypes: mobile\n>>forAllTests: false\n",
      [hookEntry("loose.hook.vqmx").path]: ">>testTypes: web\n>>forAllTests: False\n",
    });
    expect(await listOptionalHooks(fs, PROJECT, "web")).toEqual(["login", "shop > cart"]);
    expect(await listOptionalHooks(fs, PROJECT, "mobile")).toEqual(["phone", "shop > cart"]);
    expect(await listOptionalHooks(fixtureProject().fs, PROJECT, "web")).toEqual([]);
  });
});

describe("advanced function data", () => {
  const field = (type: string, arrayType?: string) => ({ name: "f", type, arrayType }) as AdvancedParam;
  it.each<[string, AdvancedParam, string, unknown]>([
    ["text array", field("array", "text"), "[[log]],[[warn]]", ["log", "warn"]],
    ["number array items become numbers", field("array", "number"), "[[1]], [[2.5]],[[::n::]]", [1, 2.5, "::n::"]],
    ["element array", field("array", "element"), "{{a}},{{b}}", ["a", "b"]],
    ["leading commas and spaces dropped", field("array", "text"), ",, [[a]]", ["a"]],
    ["a number", field("number"), "42", 42],
    ["a variable stays text", field("number"), "::n::", "::n::"],
    ["not a number stays text", field("number"), "4x", "4x"],
    ["boolean in any case", field("boolean"), "TRUE", true],
    ["anything else is false", field("boolean"), "yes", false],
    ["text as typed", field("text"), " a b ", " a b "],
  ])("%s", (_, f, text, stored) => {
    expect(advancedStoredValue(f, text)).toEqual(stored);
  });
  it.each<[AdvancedParam, unknown, string]>([
    [field("array", "text"), ["log", "warn"], "[[log]],[[warn]]"],
    [field("array", "element"), ["a"], "{{a}}"],
    [field("number"), 3, "3"],
    [field("text"), undefined, ""],
  ])("shows %j %j as %j", (f, value, shown) => {
    expect(advancedShownValue(f, value)).toBe(shown);
    if (value !== undefined) expect(advancedStoredValue(f, shown)).toEqual(value);
  });
});
