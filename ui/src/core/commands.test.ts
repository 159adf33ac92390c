import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { describe, expect, expectTypeOf, test } from "vitest";
import {
  type ArgKind,
  type CommandArgs,
  COMMAND_NAMES,
  COMMAND_TABLE,
  commandsOver,
  parseBranchLists,
  parseCommitHistory,
  parseGitReply,
  parseRepoStatus,
} from "./commands";

// How `kestrion-host --commands` names each kind.
const NATIVE_KIND: Record<ArgKind, string> = {
  text: "string",
  flag: "bool",
  u32: "u32",
  u64: "u64",
  optText: "option<string>",
  optU32: "option<u32>",
  textList: "vec<string>",
  optTextList: "option<vec<string>>",
  textMap: "map<string,string>",
  jsonMap: "map<string,json>",
  json: "json",
  appHandle: "app_handle",
  window: "window",
};

const build = process.env.KESTRION_BUILD_DIR ?? path.resolve(__dirname, "../../../build");
const host = path.join(build, "kestrion-host");

type NativeRow = { name: string; mode: string; args: { name: string; kind: string }[] };

/** The native table, or why it cannot be had (no build, or a host that does not print it). */
function nativeTable(): { rows: NativeRow[] } | { missing: string } {
  if (!existsSync(host)) return { missing: `${host} is not built (make build, or set KESTRION_BUILD_DIR)` };
  const out = execFileSync(host, ["--commands"], { encoding: "utf8", input: "", timeout: 10_000 });
  if (out.trim() === "") return { missing: `${host} does not print its command table (--commands): rebuild it` };
  return { rows: JSON.parse(out) as NativeRow[] };
}
const native = nativeTable();
// make test sets this: there the build is always present and must print the table.
const required = process.env.KESTRION_NATIVE_TABLE === "required";

describe("the command map", () => {
  test("holds the 60 commands, 27 of them synchronous", () => {
    expect(COMMAND_NAMES).toHaveLength(60);
    expect(COMMAND_NAMES.filter((n) => COMMAND_TABLE[n].mode === "sync")).toHaveLength(27);
  });

  test.skipIf("missing" in native && !required)(`agrees with the native table (${host} --commands)`, () => {
    if ("missing" in native) throw new Error(native.missing);
    const ours = COMMAND_NAMES.map((name) => ({
      name,
      mode: COMMAND_TABLE[name].mode,
      args: COMMAND_TABLE[name].args.map(([key, kind]) => ({ name: key, kind: NATIVE_KIND[kind] })),
    }));
    expect(ours).toEqual(native.rows);
  });

  if ("missing" in native && !required) test.skip(`native table check skipped: ${native.missing}`, () => undefined);
});

describe("argument records derived from the map (checked by tsc)", () => {
  test("required, optional and injected kinds", () => {
    // eslint-disable-next-line @typescript-eslint/no-empty-object-type -- the record with no members
    expectTypeOf<CommandArgs<"read_token">>().toEqualTypeOf<{}>();
    expectTypeOf<CommandArgs<"ping">>().toEqualTypeOf<{ allowRetry: boolean }>();
    expectTypeOf<CommandArgs<"get_kestrion_session_snapshot">>().toEqualTypeOf<{
      testSessionId: string;
      stepsLimit?: number | null;
    }>();
    expectTypeOf<CommandArgs<"download_file">>().toEqualTypeOf<{
      id: string;
      url: string;
      targetPath: string;
      sourceName: string;
      targetName: string;
    }>();
    expectTypeOf<CommandArgs<"get_candidate_fns">["pages"]>().toEqualTypeOf<readonly string[] | null | undefined>();
  });
});

describe("commandsOver", () => {
  test.each([
    [
      "a value",
      async () => ({ mac: "00:11:22:33:44:55", name: "box" }),
      { success: true, data: { mac: "00:11:22:33:44:55", name: "box" } },
    ],
    [
      "a rejected native text",
      async () => Promise.reject("command nope not found"),
      { success: false, error: "command nope not found" },
    ],
    [
      "a thrown Error",
      async () => {
        throw new Error("no transport to the native side is installed");
      },
      { success: false, error: "no transport to the native side is installed" },
    ],
    ["a rejected object", async () => Promise.reject({ code: 5 }), { success: false, error: '{"code":5}' }],
  ])("%s becomes a result record", async (_what, invoke, expected) => {
    expect(await commandsOver(invoke).call("machine_info")).toEqual(expected);
  });

  test("sends the name and a copy of the argument record", async () => {
    const seen: [string, Record<string, unknown>][] = [];
    const cmds = commandsOver(async (name, args) => {
      seen.push([name, args]);
      return null;
    });
    await cmds.call("kill_process_with_children", { pid: 42 });
    await cmds.call("reset_ping_values");
    expect(seen).toEqual([
      ["kill_process_with_children", { pid: 42 }],
      ["reset_ping_values", {}],
    ]);
  });
});

describe("parsers of JSON-text replies", () => {
  test.each([
    ['{"code":0,"message":"Success"}', { success: true, data: { code: 0, message: "Success" } }],
    [
      '{"code":-2,"message":"conflicts","data":{"conflict":[{"path":"a"}],"commitMessage":"m"}}',
      {
        success: true,
        data: { code: -2, message: "conflicts", data: { conflict: [{ path: "a" }], commitMessage: "m" } },
      },
    ],
    ['{"message":"no code"}', { success: false, error: "The git reply has an unexpected shape" }],
    ["failed to init", { success: false }],
  ])("git reply %s", (text, expected) => {
    expect(parseGitReply(text)).toMatchObject(expected);
  });

  test("branch lists, status and history", () => {
    expect(parseBranchLists('{"local_branches":["main"],"remote_branches":["origin/main"]}')).toEqual({
      success: true,
      data: { local_branches: ["main"], remote_branches: ["origin/main"] },
    });
    expect(parseBranchLists('{"local_branches":["main"]}').success).toBe(false);
    expect(parseRepoStatus('[{"a.txt":[9]},{"b/c.txt":[1,9]}]')).toEqual({
      success: true,
      data: [{ "a.txt": [9] }, { "b/c.txt": [1, 9] }],
    });
    expect(parseRepoStatus('[{"a.txt":"9"}]').success).toBe(false);
    const record = {
      commit_id: "ab".repeat(20),
      commit_message: "m",
      commit_author: "me",
      commit_time: "2024-03-05 14:07:09 UTC",
    };
    expect(parseCommitHistory(JSON.stringify({ commit_logs: [JSON.stringify(record)] }))).toEqual({
      success: true,
      data: [record],
    });
    expect(parseCommitHistory(JSON.stringify({ commit_logs: ["{}"] })).success).toBe(false);
  });
});
