// The code editor's languages and colouring: each language's grammar, coloured with the token
// classes the previews drawn without an editor share (codeTokens).
import { html } from "@codemirror/lang-html";
import { javascript } from "@codemirror/lang-javascript";
import { sql } from "@codemirror/lang-sql";
import { type Language, StreamLanguage, type StreamParser, syntaxHighlighting } from "@codemirror/language";
import { type Extension, RangeSetBuilder, type Text } from "@codemirror/state";
import { Decoration, type DecorationSet, type EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { shell } from "@codemirror/legacy-modes/mode/shell";
import { escapeHtml, tokenClasses, treeHtml } from "./codeTokens";

const STRING = /^"(?:[^"\\]|\\.)*"?/;

// JSON is coloured line by line, each line's tokens kept by its text: a value never spans lines,
// so a key colours its own line again and nothing else (a grammar's parse runs far past the
// screen on each key). Punctuation takes the text's own colour from the editor's class.
type LineToken = readonly [from: number, to: number, kind: string];
const JSON_TOKEN = /"(?:[^"\\]|\\.)*"?|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?|\b(?:true|false|null)\b/g;
const lineTokens = new Map<string, readonly LineToken[]>();
const LINE_CACHE_LIMIT = 20000;

export function jsonTokens(line: string): readonly LineToken[] {
  let tokens = lineTokens.get(line);
  if (tokens) return tokens;
  const found: LineToken[] = [];
  for (const m of line.matchAll(JSON_TOKEN)) {
    const from = m.index;
    const to = from + m[0].length;
    const c = m[0][0];
    const kind =
      c === '"'
        ? /^\s*:/.test(line.slice(to, to + 40))
          ? "property"
          : "string"
        : c === "t" || c === "f" || c === "n"
          ? "keyword"
          : "number";
    found.push([from, to, kind]);
  }
  if (lineTokens.size >= LINE_CACHE_LIMIT) lineTokens.clear();
  lineTokens.set(line, (tokens = found));
  return tokens;
}

const marks = new Map<string, Decoration>();
const markOf = (kind: string) => {
  let m = marks.get(kind);
  if (!m) marks.set(kind, (m = Decoration.mark({ class: `token ${kind}` })));
  return m;
};

function jsonMarks(doc: Text, from: number, to: number, into: RangeSetBuilder<Decoration>) {
  for (let pos = from; pos <= to;) {
    const line = doc.lineAt(pos);
    for (const [a, b, kind] of jsonTokens(line.text)) into.add(line.from + a, line.from + b, markOf(kind));
    pos = line.to + 1;
  }
}

const marksIn = (doc: Text, from: number, to: number) => {
  const b = new RangeSetBuilder<Decoration>();
  jsonMarks(doc, from, to, b);
  return b.finish();
};

const jsonColours = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = this.all(view);
    }
    all(view: EditorView) {
      const b = new RangeSetBuilder<Decoration>();
      for (const r of view.visibleRanges) jsonMarks(view.state.doc, r.from, r.to, b);
      return b.finish();
    }
    update(u: ViewUpdate) {
      let changed = 0;
      u.changes.iterChangedRanges((_fa, _ta, fromB, toB) => (changed += toB - fromB));
      // A long paste is coloured where it shows, not all through.
      if (u.viewportChanged || changed > 10_000) {
        this.decorations = this.all(u.view);
        return;
      }
      if (!u.docChanged) return;
      // Only the lines an edit touched are coloured again; the others' marks move with the text.
      const doc = u.state.doc;
      let deco = this.decorations.map(u.changes);
      u.changes.iterChangedRanges((_fa, _ta, fromB, toB) => {
        const from = doc.lineAt(fromB).from;
        const to = doc.lineAt(toB).to;
        deco = deco.update({
          filterFrom: from,
          filterTo: to,
          filter: () => false,
          add: [...rangesOf(marksIn(doc, from, to))],
        });
      });
      this.decorations = deco;
    }
  },
  { decorations: (p) => p.decorations },
);

function* rangesOf(set: DecorationSet) {
  for (const c = set.iter(); c.value; c.next()) yield c.value.range(c.from, c.to);
}

/** JSON as a preview colours it: the same tokens as the editor's. */
function jsonHtml(text: string): string {
  return text
    .split("\n")
    .map((line) => {
      let out = "";
      let at = 0;
      for (const [a, b, kind] of jsonTokens(line)) {
        out += escapeHtml(line.slice(at, a)) + `<span class="token ${kind}">${escapeHtml(line.slice(a, b))}</span>`;
        at = b;
      }
      return out + escapeHtml(line.slice(at));
    })
    .join("\n");
}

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
  words(
    "query mutation subscription fragment on type input enum interface union scalar schema extend implements directive true false null",
  ),
  /^#/,
  /^\$\w+/,
);
const batch = wordParser(
  "batch",
  words(
    "echo set if else goto call exit for in do not exist defined equ neq lss leq gtr geq errorlevel setlocal endlocal shift pause cd",
  ),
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

function languageOf(name: string): Language | null {
  if (!made.has(name)) made.set(name, make(name));
  return made.get(name) ?? null;
}

const colours = syntaxHighlighting(tokenClasses);

/** The editor's colouring of a language name: none for plain text and the names without a grammar. */
export function colouringOf(name: string | undefined): Extension {
  const key = (name ?? "").toLowerCase();
  if (key === "json") return jsonColours;
  const lang = languageOf(key);
  return lang ? [lang, colours] : [];
}

/** The text as markup coloured as the editor colours it; every piece of the text is escaped. */
export function highlightCode(text: string, language: string | undefined): string {
  const key = (language ?? "").toLowerCase();
  if (key === "json") return jsonHtml(text);
  const lang = languageOf(key);
  return lang ? treeHtml(text, lang.parser.parse(text)) : escapeHtml(text);
}

export const PLACEHOLDERS: Readonly<Record<string, string>> = {
  json: "Json content",
  plaintext: "Enter text",
  sql: "Enter query",
  jql: "Enter JQL",
};
