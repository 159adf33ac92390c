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

export function highlightCode(text: string, language: string | undefined): string {
  const name = GRAMMAR_OF[(language ?? "").toLowerCase()];
  const grammar = name ? Prism.languages[name] : undefined;
  return grammar ? Prism.highlight(text, grammar, name) : escapeHtml(text);
}

export const PLACEHOLDERS: Readonly<Record<string, string>> = {
  json: "Json content",
  plaintext: "Enter text",
  sql: "Enter query",
  jql: "Enter JQL",
};
