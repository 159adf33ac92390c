import { describe, expect, test } from "vitest";
import { FILE_TYPES, FileType } from "../core/fileTypes";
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
