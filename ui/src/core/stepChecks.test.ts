import { describe, expect, it } from "vitest";
import {
  StepReferenceScan,
  carryOverParts,
  checkJavaScript,
  codeTextToParts,
  defaultReturnName,
  markStepErrors,
  mergeCodeBlocks,
  numberSteps,
  removeErrorParts,
  setDirtyFieldIndex,
  splitLabelParams,
  validateCodeBlocks,
  variableScope,
} from "./stepChecks";
import type { Step, StepPart } from "./steps";

const code = (...blocks: (string | Step)[]): Step => ({
  key: "code",
  name: "code",
  type: "code",
  parts: blocks.map((b) =>
    typeof b === "string" ? { type: "code_block", content: b } : { type: "custom_function", customFunction: b },
  ),
});
const step = (key: string, parts: StepPart[], extra: Partial<Step> = {}): Step => ({ key, name: key, parts, ...extra });
const action = (content: string): StepPart => ({ type: "action", content });

describe("checkJavaScript", () => {
  it.each([
    ["plain statements", "const a = 1;\nconsole.log(a);", []],
    ["top-level return", "const a = 1;\nreturn a;", []],
    ["top-level await", "await page.click('#x');", []],
    ["empty text", "", []],
  ])("%s is valid", (_, text, errors) => {
    expect(checkJavaScript(text)).toEqual(errors);
  });

  it("reports `return (` at the module parser's line minus 1 with the body parser's message", () => {
    const errors = checkJavaScript("\nconst a = 1;\nreturn (");
    expect(errors).toHaveLength(1);
    // The module parser stops at line 3 ("return" outside a function), so line 2 is reported.
    expect(errors[0].line).toBe(2);
    expect(errors[0].column).toBe(0);
    expect(errors[0].message).toBe("Unexpected token");
  });

  it("refuses a block that closes the async wrapper and opens another", () => {
    expect(checkJavaScript("})(); (async () => {")).toHaveLength(1);
  });

  it("parses without running: a block that would set a global leaves it unset", () => {
    const g = globalThis as Record<string, unknown>;
    delete g.__stepCheckProbe;
    expect(checkJavaScript("globalThis.__stepCheckProbe = 1; return 2;")).toEqual([]);
    expect(checkJavaScript("})(); globalThis.__stepCheckProbe = 1; (async () => {")).toHaveLength(1);
    expect(g.__stepCheckProbe).toBeUndefined();
  });
});

describe("validateCodeBlocks", () => {
  const run = (s: Step | undefined) => {
    let got: unknown;
    validateCodeBlocks(s, (e) => (got = e));
    return got;
  };
  it.each([
    ["no step", undefined, []],
    ["no parts", step("code", []), []],
    ["blank code", code("  \n "), []],
    ["valid code", code("let a = 1;", "return a;"), []],
  ])("%s gives no errors", (_, s, want) => expect(run(s)).toEqual(want));

  it("keeps the blocks on their own lines", () => {
    const errors = run(code("let a = 1;", step("get_page_url", [action("Get page URL")]), "const = 2;")) as {
      line: number;
    }[];
    expect(errors).toHaveLength(1);
    // Line breaks: "" / "let a = 1;" / "" / "const = 2;": module line 4, reported as 3.
    expect(errors[0].line).toBe(3);
  });
});

describe("markStepErrors", () => {
  const call = (parts: StepPart[]): Step => step("fn", parts);
  const cases: [string, Step, boolean][] = [
    ["a filled template", step("open_url", [action("Open URL"), { type: "url", content: "https://a.b" }]), false],
    ["an empty value", step("open_url", [action("Open URL"), { type: "url", content: "" }]), true],
    ["an empty optional value", step("x", [action("X"), { type: "text", optional: true }]), false],
    [
      "a part with an error",
      step("x", [action("Click on"), { type: "element", content: "P > a", error: "Element not found" }]),
      true,
    ],
    [
      "an error part",
      step("invalid_step", [action("junk"), { type: "error", content: "Invalid syntax!!", readonly: true }]),
      true,
    ],
    [
      "an API part without its call",
      step("call_api", [action("Call API"), { type: "api", content: "Auth > getUser", isCustomFunction: true }]),
      true,
    ],
    [
      "an API call with an empty argument",
      step("call_api", [
        action("Call API"),
        {
          type: "api",
          content: "A > b",
          customFunction: call([{ type: "api", content: "A > b" }, { type: "number" }]),
        },
      ]),
      true,
    ],
    [
      "a filled API call",
      step("call_api", [
        action("Call API"),
        {
          type: "api",
          content: "A > b",
          customFunction: call([
            { type: "api", content: "A > b" },
            { type: "number", content: "4" },
          ]),
        },
      ]),
      false,
    ],
    [
      "a parametrised element with an empty parameter",
      step("click", [
        action("Click on"),
        {
          type: "element",
          content: "P > row",
          customFunction: call([
            { type: "element", content: "P > row" },
            { type: "text", content: "" },
          ]),
        },
      ]),
      true,
    ],
    ["a comment", step("comment", [{ type: "comment", content: "" }]), false],
    ["valid code", code("let a = 1;"), false],
    ["code that does not parse", code("let = ;"), true],
    // Joined without a separator these would read "let a = 1\nb" fine but "return 1" + "2" would not.
    ["blocks that are valid only on their own lines", code("let a = 1", "let b = 2"), false],
    ["code with a nested call missing", code("let a;", step("new", [])), true],
    [
      "code with an empty nested argument",
      code("let a;", step("get_text", [action("Get text of"), { type: "element", content: "" }])),
      true,
    ],
    [
      "code with a nested call needing its API call",
      code("let a;", step("call", [action("Call API"), { type: "api", content: "A > b", isCustomFunction: true }])),
      true,
    ],
    [
      "code with a filled nested call",
      code("let a;", step("get_text", [action("Get text of"), { type: "element", content: "P > a" }])),
      false,
    ],
  ];
  it.each(cases)("%s", (_, s, error) => {
    expect(markStepErrors(s).error).toBe(error);
  });

  it("clears a stale error", () => {
    expect(markStepErrors(step("reload", [action("Reload page")], { error: true })).error).toBe(false);
  });
});

describe("numberSteps", () => {
  it.each([
    [
      ["comment", "a", "comment", "b"],
      [undefined, 1, undefined, 2],
    ],
    [
      ["a", "code", "b"],
      [1, 2, 3],
    ],
    [[], []],
  ])("%j", (keys, indices) => {
    const steps = (keys as string[]).map((k) => step(k, [], { index: 99 }));
    expect(numberSteps(steps).map((s) => s.index)).toEqual(indices);
  });
});

describe("small transforms", () => {
  it.each([
    [[action("A"), { type: "text", content: "x" }], -1],
    [[action("A"), { type: "text" }, { type: "text" }], 1],
    [[{ type: "action", content: "" }], 0],
  ] as [StepPart[], number][])("dirty field of %j is %i", (parts, index) => {
    expect(setDirtyFieldIndex(step("x", parts)).dirtyFieldIndex).toBe(index);
  });

  it("drops error parts", () => {
    expect(
      removeErrorParts(
        step("x", [action("A"), { type: "error", content: "bad" }, { type: "text", content: "v" }]),
      ).parts.map((p) => p.type),
    ).toEqual(["action", "text"]);
  });

  it("names a returned value from the placeholder or var", () => {
    expect(defaultReturnName({ returnData: { placeHolder: "pageUrl" } }, 4)).toBe("pageUrl_4");
    expect(defaultReturnName({}, 2)).toBe("var_2");
  });
});

describe("carryOverParts", () => {
  const t = (key: string, ...parts: StepPart[]) => step(key, parts);
  const el = (content?: string): StepPart => ({ type: "element", content });
  const txt = (content?: string): StepPart => ({ type: "text", content });
  const cases: [string, Step, Step, (string | undefined)[]][] = [
    [
      "same first words keep the element",
      t("click_if_present", action("Click on"), el(), action("if present")),
      t("click", action("Click on"), el("P > a")),
      ["Click on", "P > a", "if present"],
    ],
    [
      "different first words keep nothing",
      t("hover", action("Hover on"), el()),
      t("click", action("Click on"), el("P > a")),
      ["Hover on", undefined],
    ],
    [
      "a type change stops the walk",
      t("b", action("Do"), txt(), el()),
      t("a", action("Do"), el("P > a"), el("P > b")),
      ["Do", undefined, undefined],
    ],
    [
      "a filled new part is kept and stops the walk",
      t("b", action("Do"), txt("mine"), txt()),
      t("a", action("Do"), txt("old1"), txt("old2")),
      ["Do", "mine", undefined],
    ],
    ["the same key changes nothing", t("a", action("Do"), txt()), t("a", action("Do"), txt("x")), ["Do", undefined]],
    [
      "leading values are kept",
      t("input2", action("Input value"), txt(), action("in"), el()),
      t("input", action("Input value"), txt("bob"), action("in"), el("P > user")),
      ["Input value", "bob", "in", "P > user"],
    ],
  ];
  it.each(cases)("%s", (_, next, old, contents) => {
    expect(carryOverParts(next, old).parts.map((p) => p.content)).toEqual(contents);
  });
});

describe("code-step parts", () => {
  it.each([
    ["plain code", "let a = 1;\n\nlet b = 2;\n", [["code_block", "let a = 1;\n\nlet b = 2;"]]],
    [
      "a call line in the middle",
      "\nlet a = 1;\n  \n::\nlet b;",
      [
        ["code_block", "let a = 1;"],
        ["custom_function", undefined],
        ["code_block", "let b;"],
      ],
    ],
    [
      "a call line at the end",
      "let a;\n::x",
      [
        ["code_block", "let a;"],
        ["custom_function", undefined],
      ],
    ],
    [
      "a call line first",
      "::\nlet a;",
      [
        ["code_block", ""],
        ["custom_function", undefined],
        ["code_block", "let a;"],
      ],
    ],
    ["blank text", "  \n", []],
  ])("codeTextToParts: %s", (_, text, want) => {
    const parts = codeTextToParts(text);
    expect(parts.map((p) => [p.type, p.content])).toEqual(want);
    for (const p of parts) if (p.type === "custom_function") expect(p.customFunction?.parts).toEqual([]);
  });

  it("mergeCodeBlocks joins adjacent blocks with line breaks and keeps calls between them", () => {
    const s = code("a;", "b;", step("x", [action("X")]), "c;", "d;", "e;");
    expect(mergeCodeBlocks(s).parts.map((p) => p.content ?? p.type)).toEqual([
      "a;\nb;",
      "custom_function",
      "c;\nd;\ne;",
    ]);
  });

  it("mergeCodeBlocks leaves other steps alone", () => {
    const s = step("x", [
      { type: "code_block", content: "a" },
      { type: "code_block", content: "b" },
    ]);
    expect(mergeCodeBlocks(s).parts).toHaveLength(2);
  });
});

describe("StepReferenceScan", () => {
  const mk = () =>
    step("drag", [
      action("Drag"),
      { type: "element", content: "Login > user" },
      action("and drop on"),
      { type: "element", content: "Login > username" },
      { type: "text", content: "Login > user" },
    ]);
  it.each([
    ["exact replaces equal contents only", true, false, ["Login > name", "Login > username", "Login > user"], 1],
    [
      "contains replaces the first occurrence in each part",
      false,
      false,
      ["Login > name", "Login > namename", "Login > user"],
      2,
    ],
    ["any type reaches value parts", true, true, ["Login > name", "Login > username", "Login > name"], 2],
  ])("%s", (_, exact, anyType, want, count) => {
    const s = mk();
    expect(StepReferenceScan(s, "Login > user", "Login > name", exact as boolean, anyType as boolean)).toBe(count);
    expect([s.parts[1].content, s.parts[3].content, s.parts[4].content]).toEqual(want);
  });

  it("reaches the calls inside a code step and leaves the code alone", () => {
    const s = code(
      "// Login > user",
      step("click", [action("Click on"), { type: "element", content: "Login > user" }]),
    );
    expect(StepReferenceScan(s, "Login > user", "Login > name", true)).toBe(1);
    expect(s.parts[0].content).toBe("// Login > user");
    expect(s.parts[1].customFunction?.parts[1].content).toBe("Login > name");
  });

  it("treats $ in the new text literally", () => {
    const s = step("c", [action("Click on"), { type: "element", content: "P > a b" }]);
    StepReferenceScan(s, "a", "$&$&", false);
    expect(s.parts[1].content).toBe("P > $&$& b");
  });
});

describe("splitLabelParams", () => {
  it.each([
    [
      "Click on (Element)",
      [
        ["Click on ", false],
        ["(Element)", true],
      ],
    ],
    [
      "Wait (n) ms (x) end",
      [
        ["Wait ", false],
        ["(n)", true],
        [" ms ", false],
        ["(x)", true],
        [" end", false],
      ],
    ],
    ["Open (url", [["Open (url", false]]],
    [
      "(a)(b",
      [
        ["(a)", true],
        ["(b", false],
      ],
    ],
    ["", []],
  ])("%j", (label, runs) => {
    expect(splitLabelParams(label).map((r) => [r.text, r.param])).toEqual(runs);
  });
});

describe("variableScope", () => {
  const ret = (index: number, varName: string, extra: Partial<Step> = {}): Step =>
    step("get", [action("Get")], { index, returnData: { type: "number", varName }, ...extra });
  const nested = (varName: string): Step => step("get", [action("Get")], { returnData: { type: "json", varName } });

  it("shows variables of earlier lines, skipping disabled steps", () => {
    const steps = [
      ret(1, "a"),
      ret(2, "b", { disabled: true }),
      step("comment", [{ type: "comment" }]),
      ret(3, "c"),
      ret(4, "d"),
    ];
    const scope = variableScope(steps, [{ name: "arg", type: "text" }]);
    const names = (row: number) => scope.visibleTo(row).map((v) => v.name);
    expect(names(0)).toEqual(["arg"]);
    expect(names(1)).toEqual(["arg", "a"]);
    expect(names(3)).toEqual(["arg", "a"]);
    expect(names(4)).toEqual(["arg", "a", "c"]);
    // A row without index (a comment) sees all.
    expect(names(2)).toEqual(["arg", "a", "c", "d"]);
  });

  it("gives a code step's calls to the code step itself and later rows, and a step without type returns text", () => {
    const steps = [
      ret(1, "a"),
      { ...code("x;", nested("fromCall")), index: 2 },
      step("get", [], { index: 3, returnData: { type: "", varName: "t" } }),
      ret(4, "z"),
    ];
    const scope = variableScope(steps);
    expect(scope.visibleTo(1).map((v) => v.name)).toEqual(["a", "fromCall"]);
    expect(scope.visibleTo(3).map((v) => `${v.name}:${v.type}`)).toEqual(["a:number", "fromCall:json", "t:text"]);
  });

  it("keeps one entry per name, the latest binding", () => {
    const scope = variableScope([
      ret(1, "a"),
      { ...ret(2, "a"), returnData: { type: "text", varName: "a" } },
      ret(3, "b"),
    ]);
    expect(scope.visibleTo(2)).toEqual([{ name: "a", type: "text" }]);
  });
});
