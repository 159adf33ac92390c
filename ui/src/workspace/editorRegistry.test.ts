import { existsSync, readFileSync } from "node:fs";
import { describe, expect, test } from "vitest";
import { FILE_TYPES, FileType, FileTypeTable } from "../core/fileTypes";
import { EDITOR_NAMES, EXISTS_EXEMPT, SELF_CREATING, registerEditor, routeOf } from "./editorRegistry";
import "./slots";

const UNSUPPORTED: FileType[] = [
  "DIR",
  "TEST_CASE",
  "EXCEL_DATA",
  "COOKIES",
  "RESOURCES",
  "PNG",
  "JSON",
  "CSV",
  "UNKNOWN",
];
const SLOT_ROWS: FileType[] = ["FEATURE", "RUN_PROFILE", "MOBILE_APPS", "DEVICE_CLOUD", "IMPORT_CONFIG", "GIT_DIFF"];

describe("editor table", () => {
  test.each(FILE_TYPES.map((t) => [t]))("%s", (type) => {
    const route = routeOf(type);
    if (UNSUPPORTED.includes(type)) {
      expect(route).toEqual({ kind: "unsupported", message: `UnSupported file type : ${type}` });
    } else if (SLOT_ROWS.includes(type)) {
      expect(route.kind).toBe("editor");
    } else {
      expect(EDITOR_NAMES[type]).toBeDefined();
      expect(route.kind === "editor" || route.kind === "notLanded").toBe(true);
    }
  });

  test("a registration replaces the not-landed notice", () => {
    const Fake = () => null;
    expect(routeOf(FileType.HOOKS).kind).toBe("notLanded");
    registerEditor([FileType.HOOKS], Fake);
    expect(routeOf(FileType.HOOKS)).toEqual({ kind: "editor", row: { component: Fake, noInput: undefined } });
  });

  test("exempt and self-creating kinds", () => {
    expect([...EXISTS_EXEMPT].sort()).toEqual(["ENV_SCRIPT", "GIT_DIFF", "MANAGE_LOCATOR"]);
    expect([...SELF_CREATING].sort()).toEqual([
      "DEVICE_CLOUD",
      "ENVIRONMENT",
      "MOBILE_APPS",
      "URL_CONSTANTS",
      "WHITE_BOARD",
    ]);
  });
});

// The comment above a kind's row in core/fileTypes.ts names where its format code and its editor
// live; a move that leaves a row's comment behind sends a newcomer to nowhere.
describe("the kinds' rows name their code", () => {
  const src = (path: string) => new URL(`../${path}`, import.meta.url);
  const homes = new Map<string, { format?: string; editor?: string }>();
  const table = readFileSync(src("core/fileTypes.ts"), "utf8");
  for (const m of table.matchAll(/^ {2}\/\/ (format \S+)?(?:, )?(editor \S+)?\n {2}([A-Z_]+): /gm))
    homes.set(m[3], { format: m[1]?.slice("format ".length), editor: m[2]?.slice("editor ".length) });

  test.each(Object.keys(FileTypeTable).map((kind) => [kind]))("%s", (kind) => {
    const home = homes.get(kind) ?? {};
    for (const path of [home.format, home.editor])
      if (path !== undefined) expect(existsSync(src(path)), path).toBe(true);
    const name = EDITOR_NAMES[kind as FileType];
    if (name === undefined) return;
    expect(home.editor, "a kind with an editor names it").toBeDefined();
    expect(readFileSync(src(home.editor as string), "utf8")).toMatch(
      new RegExp(`export (default )?(function|const) ${name}\\b`),
    );
  });

  test("the comments are read", () => expect(homes.size).toBeGreaterThan(30));
});
