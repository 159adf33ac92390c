// The token classes the code editor colours with (`token string`, `token keyword`...), and the
// colouring of JavaScript as markup for the previews drawn without an editor. Only the grammar
// is here: a long test's previews colour their blocks without loading the editor.
import { parser as jsParser } from "@lezer/javascript";
import type { Tree } from "@lezer/common";
import { highlightTree, tagHighlighter, tags as t } from "@lezer/highlight";

export const tokenClasses = tagHighlighter([
  { tag: [t.comment, t.meta], class: "token comment" },
  { tag: [t.keyword, t.bool, t.null, t.self], class: "token keyword" },
  { tag: [t.string, t.special(t.string), t.regexp, t.character, t.attributeValue], class: "token string" },
  { tag: [t.propertyName, t.attributeName], class: "token property" },
  { tag: [t.number, t.atom], class: "token number" },
  { tag: [t.function(t.variableName), t.function(t.propertyName)], class: "token function" },
  { tag: [t.operator, t.punctuation, t.bracket, t.angleBracket], class: "token punctuation" },
  { tag: t.special(t.variableName), class: "token variable" },
  { tag: t.tagName, class: "token tag" },
  { tag: t.typeName, class: "token constant" },
]);

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) =>
    c === "&" ? "&amp;" : c === "<" ? "&lt;" : c === ">" ? "&gt;" : c === '"' ? "&quot;" : "&#39;",
  );
}

/** The text as markup coloured by its parsed tree; every piece of the text is escaped. */
export function treeHtml(text: string, tree: Tree): string {
  let out = "";
  let at = 0;
  highlightTree(tree, tokenClasses, (from, to, classes) => {
    if (from > at) out += escapeHtml(text.slice(at, from));
    out += `<span class="${classes}">${escapeHtml(text.slice(from, to))}</span>`;
    at = to;
  });
  return out + escapeHtml(text.slice(at));
}

/** JavaScript coloured as the editor colours it. */
export const highlightJs = (text: string): string => treeHtml(text, jsParser.parse(text));
