import { describe, expect, it } from "vitest";
import { CONFLICT_MARKERS_ERROR, hasConflictMarkers } from "./fileShape";
import { FileType } from "./fileTypes";
import { fixtureProject } from "./testing/fixtureProject";

describe("conflict markers", () => {
  it.each([
    ["a merge's three lines", "a\n<<<<<<< HEAD\nb\n=======\nc\n>>>>>>> feature\nd", true],
    ["with CRLF line ends", "<<<<<<< HEAD\r\nb\r\n=======\r\nc\r\n>>>>>>> feature\r\n", true],
    ["diff3, with the base between", "<<<<<<< ours\nb\n||||||| base\na\n=======\nc\n>>>>>>> theirs\n", true],
    ["bare markers", "<<<<<<<\nb\n=======\nc\n>>>>>>>\n", true],
    ["an empty side", "<<<<<<< HEAD\n=======\nc\n>>>>>>> x\n", true],
    ["none", ">>type: web\n>>summary: s\n\n--Reload page-- \n", false],
    ["the markers inside lines", "--Print log-- [[<<<<<<< HEAD]] \n=======\n--Print log-- [[>>>>>>> x]] \n", false],
    ["a separator underline only", "Title\n=======\n", false],
    ["out of order", ">>>>>>> x\n=======\n<<<<<<< HEAD\n", false],
    ["no separator", "<<<<<<< HEAD\nb\n>>>>>>> x\n", false],
    ["eight signs", "<<<<<<<< HEAD\n=======\n>>>>>>>> x\n", false],
  ])("%s: %s", (_, text, expected) => {
    expect(hasConflictMarkers(text)).toBe(expected);
  });
});

describe("reading a file as its kind", () => {
  const LIST = "The file does not hold a JSON list.";
  const OBJECT = "The file does not hold a JSON object.";
  it.each([
    ["a list of data", FileType.TEST_DATA, "[{}]", { success: true, data: [{}] }],
    ["empty data", FileType.TEST_DATA, "  \n", { success: true, data: [] }],
    ["data as an object", FileType.TEST_DATA, '{"0": {}}', { success: false, error: LIST }],
    ["data as null", FileType.TEST_DATA, "null", { success: false, error: LIST }],
    ["a group as a number", FileType.TEST_DATA_GROUP, "1", { success: false, error: LIST }],
    ["a suite", FileType.TEST_SUITE, '{"testType": "web"}', { success: true, data: { testType: "web" } }],
    ["an empty suite", FileType.TEST_SUITE, "", { success: true, data: {} }],
    ["a suite as a list", FileType.TEST_SUITE, "[{}]", { success: false, error: OBJECT }],
    ["any JSON of a kind without a shape", FileType.JSON, "[1]", { success: true, data: [1] }],
    [
      "JSON with conflict markers",
      FileType.TEST_DATA,
      "<<<<<<< HEAD\n[]\n=======\n[{}]\n>>>>>>> x\n",
      { success: false, error: CONFLICT_MARKERS_ERROR },
    ],
  ])("%s", async (_, type, text, expected) => {
    const { pfs } = fixtureProject({ "/x/f": text });
    expect(await pfs.readKindJson("/x/f", type)).toEqual(expected);
  });

  it("a missing file is missing, or the empty shape when asked", async () => {
    const { pfs } = fixtureProject();
    expect(await pfs.readKindJson("/x/none", FileType.TEST_DATA)).toEqual({
      success: false,
      error: "File not present",
    });
    expect(await pfs.readKindJson("/x/none", FileType.TEST_DATA, true)).toEqual({ success: true, data: [] });
    expect(await pfs.readKindText("/x/none", true)).toEqual({ success: true, data: "" });
  });
});
