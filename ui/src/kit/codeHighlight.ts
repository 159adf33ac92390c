// Colouring of the code editor: Prism grammars for the languages that have one; any other
// text is escaped, so file content never reaches the colouring layer as markup.
import Prism from "prismjs";
import "prismjs/components/prism-json";
import "prismjs/components/prism-sql";
import "prismjs/components/prism-bash";
import "prismjs/components/prism-graphql";
import "prismjs/components/prism-batch";

const GRAMMAR_OF: Record<string, string> = {
  js: "javascript",
  javascript: "javascript",
  json: "json",
  sql: "sql",
  bash: "bash",
  graphql: "graphql",
  batch: "batch",
};

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) =>
    c === "&" ? "&amp;" : c === "<" ? "&lt;" : c === ">" ? "&gt;" : c === '"' ? "&quot;" : "&#39;",
  );
}

// JSON has no token that spans lines, so its lines are coloured one by one and kept: a
// keystroke colours one line again, not the whole body. Other languages colour per line only
// when long, where a multi-line comment may lose its colour past its first line.
const LONG_TEXT_LINES = 1000;
const lineCache = new Map<string, string>();
const LINE_CACHE_LIMIT = 20000;

function highlightLines(text: string, grammar: Prism.Grammar, name: string): string {
  const lines = text.split("\n");
  const out: string[] = new Array(lines.length);
  for (let i = 0; i < lines.length; i++) {
    const key = name + "\u0000" + lines[i];
    let html = lineCache.get(key);
    if (html === undefined) {
      html = Prism.highlight(lines[i], grammar, name);
      if (lineCache.size >= LINE_CACHE_LIMIT) lineCache.clear();
      lineCache.set(key, html);
    }
    out[i] = html;
  }
  return out.join("\n");
}

export type CodeToken = string | Prism.Token;
const tokenCache = new Map<string, CodeToken[]>();

/** The tokens of one line of JSON, kept by text like the coloured lines above. */
export function jsonLineTokens(line: string): CodeToken[] {
  let tokens = tokenCache.get(line);
  if (tokens === undefined) {
    tokens = Prism.tokenize(line, Prism.languages.json);
    if (tokenCache.size >= LINE_CACHE_LIMIT) tokenCache.clear();
    tokenCache.set(line, tokens);
  }
  return tokens;
}

export function highlightCode(text: string, language: string | undefined): string {
  const name = GRAMMAR_OF[(language ?? "").toLowerCase()];
  const grammar = name ? Prism.languages[name] : undefined;
  if (!grammar || !name) return escapeHtml(text);
  if (name === "json" || text.split("\n", LONG_TEXT_LINES + 1).length > LONG_TEXT_LINES)
    return highlightLines(text, grammar, name);
  return Prism.highlight(text, grammar, name);
}

export const PLACEHOLDERS: Readonly<Record<string, string>> = {
  json: "Json content",
  plaintext: "Enter text",
  sql: "Enter query",
  jql: "Enter JQL",
};
