// The code editor's languages and colouring: each language's grammar, and one set of token
// classes (`token string`, `token keyword`...) shared with the previews drawn without an editor.
import { html } from "@codemirror/lang-html";
import { javascript } from "@codemirror/lang-javascript";
import { sql } from "@codemirror/lang-sql";
import { type Language, StreamLanguage, type StreamParser } from "@codemirror/language";
import { shell } from "@codemirror/legacy-modes/mode/shell";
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

const STRING = /^"(?:[^"\\]|\\.)*"?/;

// JSON coloured line by line: a value never spans lines, so a key colours one line again, not the
// rest of the text (a full grammar reparses far past the screen on each key). Punctuation takes
// the text's own colour from the editor's class.
const jsonLines: StreamParser<null> = {
  name: "json",
  token(stream) {
    if (stream.eatSpace()) return null;
    if (stream.match(STRING)) return stream.match(/^\s*:/, false) ? "propertyName" : "string";
    if (stream.match(/^-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?/)) return "number";
    if (stream.match(/^(?:true|false)\b/)) return "bool";
    if (stream.match(/^null\b/)) return "null";
    stream.next();
    return null;
  },
};

const words = (list: string) => new RegExp(`^(?:${list.split(" ").join("|")})\\b`, "i");

function wordParser(name: string, keywords: RegExp, comment: RegExp | null, variable?: RegExp): StreamParser<null> {
  return {
    name,
    token(stream) {
      if (stream.eatSpace()) return null;
      if (comment && stream.match(comment)) {
        stream.skipToEnd();
        return "comment";
      }
      if (stream.match(STRING) || stream.match(/^'(?:[^'\\]|\\.)*'?/)) return "string";
      if (variable && stream.match(variable)) return "variable-2";
      if (stream.match(/^-?\d+(?:\.\d+)?/)) return "number";
      if (stream.match(keywords)) return "keyword";
      if (stream.match(/^[\w$]+/)) return null;
      if (stream.match(/^[{}()[\]:,=!<>~|&@.]+/)) return "punctuation";
      stream.next();
      return null;
    },
  };
}

const graphql = wordParser(
  "graphql",
  words("query mutation subscription fragment on type input enum interface union scalar schema extend implements directive true false null"),
  /^#/,
  /^\$\w+/,
);
const batch = wordParser(
  "batch",
  words("echo set if else goto call exit for in do not exist defined equ neq lss leq gtr geq errorlevel setlocal endlocal shift pause cd"),
  /^(?:rem\b|::)/i,
  /^%[\w~]*%?|^![\w]+!/,
);
const jql = wordParser(
  "jql",
  words("and or not in is empty null order by asc desc was changed to from after before on during"),
  null,
);

const made = new Map<string, Language | null>();

function make(name: string): Language | null {
  switch (name) {
    case "js":
    case "javascript":
      return javascript().language;
    case "json":
      return StreamLanguage.define(jsonLines);
    case "sql":
      return sql().language;
    case "html":
      return html().language;
    case "bash":
    case "shell":
      return StreamLanguage.define(shell);
    case "graphql":
      return StreamLanguage.define(graphql);
    case "batch":
      return StreamLanguage.define(batch);
    case "jql":
      return StreamLanguage.define(jql);
    default:
      return null;
  }
}

/** The grammar of a language name, or none for plain text and the names without one. */
export function languageOf(name: string | undefined): Language | null {
  const key = (name ?? "").toLowerCase();
  if (!made.has(key)) made.set(key, make(key));
  return made.get(key) ?? null;
}

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) =>
    c === "&" ? "&amp;" : c === "<" ? "&lt;" : c === ">" ? "&gt;" : c === '"' ? "&quot;" : "&#39;",
  );
}

/** The text as markup coloured as the editor colours it; every piece of the text is escaped. */
export function highlightCode(text: string, language: string | undefined): string {
  const lang = languageOf(language);
  if (!lang) return escapeHtml(text);
  let out = "";
  let at = 0;
  highlightTree(lang.parser.parse(text), tokenClasses, (from, to, classes) => {
    if (from > at) out += escapeHtml(text.slice(at, from));
    out += `<span class="${classes}">${escapeHtml(text.slice(from, to))}</span>`;
    at = to;
  });
  return out + escapeHtml(text.slice(at));
}

export const PLACEHOLDERS: Readonly<Record<string, string>> = {
  json: "Json content",
  plaintext: "Enter text",
  sql: "Enter query",
  jql: "Enter JQL",
};
