import { describe, expect, it } from "vitest";
import { highlightCode } from "./codeLanguages";
import { highlightJs } from "./codeTokens";

// A preview must colour a block exactly as the editor's JavaScript grammar does.
describe("highlightJs", () => {
  it.each([
    "",
    "const n5 = 5;\nconsole.log(n5);",
    "// a comment\n/* and a block */ let s = 'it\\'s' + \"<b>&amp;</b>\";",
    "const re = /a[b-c]+\\/d/gi; const t = `x ${y + 1} z`;",
    "async function f(a, ...b) { return await a?.b ?? null; }",
    "if (a < b && c > d) { x = {k: true, 'q': undefined}; }",
    "class A extends B { #p = 1; get v() { return this.#p; } }",
    'unclosed ( [ { "string',
    "1e3 + 0x1F - 0b1 * .5 ** 2n",
  ])("%j", (code) => {
    expect(highlightJs(code)).toBe(highlightCode(code, "js"));
  });

  it("escapes every piece of the text", () => {
    const html = highlightJs("a = '<script>' & \"x\"; // <i>");
    expect(html).not.toMatch(/<(?!\/?span)/);
    expect(html).toContain("&lt;script&gt;");
  });
});
