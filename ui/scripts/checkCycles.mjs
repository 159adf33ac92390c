// No file circles in src/: every import (static, type-only or lazy `import()`) is an arrow, and
// no arrow leads back to where it started. The lint's layer rule keeps the rooms one-way; this
// keeps the files inside a room one-way too. Prints each circle and fails when there is one.
import fs from "node:fs";
import path from "node:path";
import ts from "typescript";

const SRC = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../src");
const EXTENSIONS = ["", ".ts", ".tsx", "/index.ts", "/index.tsx"];

function sourceFiles(dir, out = []) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) sourceFiles(full, out);
    else if (/\.tsx?$/.test(entry.name) && !entry.name.endsWith(".d.ts")) out.push(full);
  }
  return out;
}

function resolve(from, specifier) {
  if (!specifier.startsWith(".")) return undefined;
  const base = path.resolve(path.dirname(from), specifier);
  return EXTENSIONS.map((e) => base + e).find((c) => fs.existsSync(c) && fs.statSync(c).isFile());
}

/** Every local module a file names: imports, re-exports, `import()` calls and `import("…")` types. */
function importsOf(file) {
  const source = ts.createSourceFile(file, fs.readFileSync(file, "utf8"), ts.ScriptTarget.Latest, true);
  const found = new Set();
  const visit = (node) => {
    let specifier;
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier)
      specifier = node.moduleSpecifier.text;
    else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword)
      specifier = node.arguments[0] && ts.isStringLiteral(node.arguments[0]) ? node.arguments[0].text : undefined;
    else if (
      ts.isImportTypeNode(node) &&
      ts.isLiteralTypeNode(node.argument) &&
      ts.isStringLiteral(node.argument.literal)
    )
      specifier = node.argument.literal.text;
    const target = specifier === undefined ? undefined : resolve(file, specifier);
    if (target) found.add(target);
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

/** Strongly connected groups of more than one member (Tarjan), or a member naming itself. */
function circles(graph) {
  let next = 0;
  const index = new Map(),
    low = new Map(),
    stack = [],
    onStack = new Set(),
    out = [];
  const connect = (v) => {
    index.set(v, next);
    low.set(v, next++);
    stack.push(v);
    onStack.add(v);
    for (const w of graph.get(v) ?? []) {
      if (!index.has(w)) {
        connect(w);
        low.set(v, Math.min(low.get(v), low.get(w)));
      } else if (onStack.has(w)) low.set(v, Math.min(low.get(v), index.get(w)));
    }
    if (low.get(v) !== index.get(v)) return;
    const group = [];
    let w;
    do {
      w = stack.pop();
      onStack.delete(w);
      group.push(w);
    } while (w !== v);
    if (group.length > 1 || graph.get(v)?.has(v)) out.push(group.sort());
  };
  for (const v of graph.keys()) if (!index.has(v)) connect(v);
  return out;
}

const graph = new Map(sourceFiles(SRC).map((f) => [f, importsOf(f)]));
const found = circles(graph);
for (const group of found) {
  const names = new Set(group);
  console.error("A circle of imports:");
  for (const f of group)
    for (const to of graph.get(f))
      if (names.has(to)) console.error(`  ${path.relative(SRC, f)} → ${path.relative(SRC, to)}`);
}
if (found.length > 0) process.exit(1);
console.log(`No circles among the imports of ${graph.size} files.`);
