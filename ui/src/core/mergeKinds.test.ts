// Both sides of a conflict read with the kind's reader, resolved in the tree and written with the
// kind's writer: the file that comes out is in the kind's format, with exactly what was chosen.
import { describe, expect, test } from "vitest";
import { FileType } from "./fileTypes";
import { splitConflictMarkers } from "./gitDiff";
import { type MergeNode, buildMergeTree, hasOpenConflicts, resolveConflict, resolvedValue } from "./gitMerge";
import { mergeKindOf } from "./mergeKinds";
import { ProjectStepLookup } from "./page";
import { LOGIN_PAGE, PROJECT, fixtureProject } from "./testing/fixtureProject";

const lookup = () => new ProjectStepLookup(fixtureProject().fs, PROJECT);

async function merge(type: FileType, path: string, text: string) {
  const kind = mergeKindOf(type)!;
  const ctx = { path, type, lookup: lookup() };
  const { lhs, rhs } = splitConflictMarkers(text);
  const tree = buildMergeTree(await kind.read(lhs, ctx), await kind.read(rhs, ctx), kind.rules);
  const write = (t: MergeNode) => {
    const r = resolvedValue(t);
    if (!r.success) throw new Error(r.error);
    return kind.write(r.data, ctx);
  };
  return { kind, ctx, tree, write };
}

const TEST_CASE = [
  ">>testDataType: NONE",
  ">>summary: Checkout",
  ">>tags: web",
  ">>priority: 0",
  "",
  "",
  "--Open URL-- [[https://shop.test]] ",
  "<<<<<<< HEAD",
  "--Input value-- [[ann]] --in-- {{Login > user}} ",
  "=======",
  "--Input value-- [[bob]] --in-- {{Login > user}} ",
  ">>>>>>> origin/main",
  "--Reload page-- ",
  "",
].join("\n");

describe("test cases", () => {
  test("only the step changed on both sides is a conflict; priority 0 survives", async () => {
    const { tree, write } = await merge(FileType.WEB_TEST_CASE, `${PROJECT}/test/Checkout.web.tc.vqmx`, TEST_CASE);
    expect(hasOpenConflicts(tree)).toBe(true);
    const steps = (tree as Extract<MergeNode, { kind: "object" }>).members.steps as Extract<MergeNode, { kind: "list" }>;
    expect(steps.items.map((s) => s.kind === "leaf" && s.isConflict)).toEqual([false, true, false]);
    const both = write(resolveConflict(tree, "both", "lhs", ["steps", 1], true));
    const lines = both.split("\n");
    expect(lines).toContain(">>priority: 0");
    const at = lines.indexOf("--Input value-- [[ann]] --in-- {{Login > user}} ");
    expect(at).toBeGreaterThan(lines.indexOf("--Open URL-- [[https://shop.test]] "));
    expect(lines[at + 1]).toBe("--Input value-- [[bob]] --in-- {{Login > user}} ");
    expect(lines[at + 2]).toBe("--Reload page-- ");
    expect(both).not.toContain("<<<<<<<");
  });

  test("a step inserted on one side shifts no other step into conflict", async () => {
    const text = TEST_CASE.replace(
      "<<<<<<< HEAD\n--Input value-- [[ann]] --in-- {{Login > user}} \n=======\n--Input value-- [[bob]] --in-- {{Login > user}} \n>>>>>>> origin/main\n",
      "--Input value-- [[ann]] --in-- {{Login > user}} \n",
    );
    const { tree } = await merge(FileType.WEB_TEST_CASE, `${PROJECT}/test/Checkout.web.tc.vqmx`, text);
    expect(hasOpenConflicts(tree)).toBe(false);
  });
});

describe("pages", () => {
  const page = (user: string) =>
    LOGIN_PAGE.replace("==user;CSS;#user;Input;[];[];[];;==", `==user;CSS;${user};Input;[];[];[];;==`);

  test("a resolved page is written in the page format", async () => {
    const [l, r] = [page("#user-a"), page("#user-b")];
    const text = `<<<<<<< HEAD\n${l}\n=======\n${r}\n>>>>>>> theirs\n`;
    const { tree, write } = await merge(FileType.PAGE, `${PROJECT}/page/Login.page.vqmx`, text);
    const elements = (tree as Extract<MergeNode, { kind: "object" }>).members.elements as Extract<
      MergeNode,
      { kind: "list" }
    >;
    expect(elements.items.map((e) => e.kind === "leaf" && e.isConflict)).toEqual([true, false, false]);
    const out = write(resolveConflict(tree, "incoming", "rhs", ["elements", 0], true));
    expect(out).toContain("==user;CSS;#user-b;Input;[];[];[];;==");
    expect(out).toContain("^^login(name:text, pass:text)");
    expect(out).not.toContain("#user-a");
  });
});

describe("constants", () => {
  test("rows compare as leaves; the file is 4-space JSON", async () => {
    const side = (v: string) => JSON.stringify([{ environments: ["dev"], default: true, constants: [{ key: "url", value: v }, { key: "n", value: "0" }] }]);
    const text = `<<<<<<< HEAD\n${side("a")}\n=======\n${side("b")}\n>>>>>>> theirs\n`;
    const { tree, write } = await merge(FileType.CONSTANTS, `${PROJECT}/constants/c.constants.vqmx`, text);
    const out = write(resolveConflict(tree, "outgoing", "lhs", [0, "constants", 0], true));
    expect(out).toBe(JSON.stringify(JSON.parse(side("a")), null, 4));
  });

  test("a side that is no JSON list cannot be read", async () => {
    const kind = mergeKindOf(FileType.CONSTANTS)!;
    const ctx = { path: "/p/c.constants.vqmx", type: FileType.CONSTANTS };
    await expect(kind.read("{ broken", ctx)).rejects.toThrow();
    await expect(kind.read("{}", ctx)).rejects.toThrow();
    await expect(kind.read("", ctx)).resolves.toEqual([]);
  });
});
