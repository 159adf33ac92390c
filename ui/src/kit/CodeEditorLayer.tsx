// The coloured layer under the code editor's text area for long texts: the text is cut into
// blocks of lines and only the blocks on screen (and one either side) are coloured, so a
// keystroke re-colours one block and the browser lays out one block, whatever the file's size.
import { type ReactElement, type ReactNode, memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { type CodeToken, highlightCode, jsonLineTokens } from "./codeHighlight";

// Small blocks keep the coloured markup close to what is on screen: every token painted is work
// for each frame that shows a keystroke.
export const BLOCK_LINES = 5;
/** A text of up to this many lines stays one block, coloured whole, so a comment over several lines keeps its colour. */
export const WHOLE_TEXT_LINES = 50;

/** `text` cut every `BLOCK_LINES` lines (the last block may be shorter). */
function cutLines(text: string): string[] {
  const blocks: string[] = [];
  let start = 0;
  let count = 0;
  // The native search is many times faster than a loop over the characters.
  for (let i = text.indexOf("\n"); i !== -1; i = text.indexOf("\n", i + 1)) {
    if (++count === BLOCK_LINES) {
      blocks.push(text.slice(start, i));
      start = i + 1;
      count = 0;
    }
  }
  blocks.push(text.slice(start));
  return blocks;
}

/** The text cut into blocks of `BLOCK_LINES` lines (the last one may be shorter); a short text stays whole. */
export function splitBlocks(text: string): string[] {
  const blocks = cutLines(text);
  return blocks.length * BLOCK_LINES > WHOLE_TEXT_LINES ? blocks : [text];
}

/** A text in blocks, each with an id that lasts while the block keeps its place in the text. */
export interface TextBlocks {
  text: string;
  blocks: string[];
  ids: number[];
  nextId: number;
}

/** A block that grows past this many lines is cut again. */
const MAX_BLOCK_LINES = 3 * BLOCK_LINES;

const cut = (text: string): TextBlocks => {
  const blocks = splitBlocks(text);
  return { text, blocks, ids: blocks.map((_, i) => i), nextId: blocks.length };
};

/** Blocks `first`..`last` of `base`, joined, became `shown`; the blocks outside them are unchanged. */
export interface BlockEdit {
  base: TextBlocks;
  first: number;
  last: number;
  shown: string;
}

/**
 * The blocks of `text`, an edit of `prev.text`. The blocks before and after the change keep their
 * text and id; those it touched become one block (cut again if it grew long). Blocks cut afresh
 * on every edit would each take the next one's first line after an Enter, and the browser would
 * lay out the whole text again. With `edit` (of `prev`), only the blocks it names are compared,
 * and the whole text is never read: building it flat costs more than the rest of a keystroke.
 */
export function editBlocks(prev: TextBlocks | null, text: string, edit?: BlockEdit): TextBlocks {
  if (!prev || prev.blocks.length === 1) return cut(text);
  if (prev.text === text) return prev;
  if (!edit || edit.base !== prev) return { text, ...editRange(prev.blocks, prev.ids, prev.nextId, text) };
  const { first, last, shown } = edit;
  const part = editRange(prev.blocks.slice(first, last + 1), prev.ids.slice(first, last + 1), prev.nextId, shown);
  const tail = last + 1;
  const sameIds = part.ids.length === tail - first && part.ids.every((id, i) => id === prev.ids[first + i]);
  return {
    text,
    blocks: [...prev.blocks.slice(0, first), ...part.blocks, ...prev.blocks.slice(tail)],
    ids: sameIds ? prev.ids : [...prev.ids.slice(0, first), ...part.ids, ...prev.ids.slice(tail)],
    nextId: part.nextId,
  };
}

function editRange(
  old: readonly string[],
  oldIds: readonly number[],
  firstFreeId: number,
  text: string,
): Omit<TextBlocks, "text"> {
  const n = old.length;
  // The blocks at the start that are unchanged, each with the newline after it.
  let k = 0;
  let from = 0;
  while (k < n - 1 && text.startsWith(old[k], from) && text.charCodeAt(from + old[k].length) === 10) {
    from += old[k].length + 1;
    k++;
  }
  // Those at the end, each with the newline before it, short of the ones at the start.
  let m = 0;
  let to = text.length;
  while (m < n - 1 - k) {
    const block = old[n - 1 - m];
    const at = to - block.length;
    if (at - 1 < from || !text.startsWith(block, at) || text.charCodeAt(at - 1) !== 10) break;
    to = at - 1;
    m++;
  }
  const middle = text.slice(from, to);
  let lines = 1;
  for (let i = middle.indexOf("\n"); i !== -1 && lines <= MAX_BLOCK_LINES; i = middle.indexOf("\n", i + 1)) lines++;
  const fresh = lines > MAX_BLOCK_LINES ? cutLines(middle) : [middle];
  if (n - m - k === 1 && fresh.length === 1) {
    // One block changed: the ids stay as they are, and so does every block's place.
    const blocks = old.slice();
    blocks[k] = middle;
    return { blocks, ids: oldIds as number[], nextId: firstFreeId };
  }
  let nextId = firstFreeId;
  // The first of them keeps the id of the first block it replaces: its element stays.
  const freshIds = fresh.map((_, i) => (i === 0 ? oldIds[k] : nextId++));
  return {
    blocks: [...old.slice(0, k), ...fresh, ...old.slice(n - m)],
    ids: [...oldIds.slice(0, k), ...freshIds, ...oldIds.slice(n - m)],
    nextId,
  };
}

/**
 * `next` against `old`: where the lines that hold the change start, and their text before and after
 * it (whole lines, several when the change adds or removes line breaks).
 */
export function lineEdit(old: string, next: string): { start: number; before: string; after: string } {
  const n = Math.min(old.length, next.length);
  let p = 0;
  while (p < n && old.charCodeAt(p) === next.charCodeAt(p)) p++;
  let q = 0;
  while (q < n - p && old.charCodeAt(old.length - 1 - q) === next.charCodeAt(next.length - 1 - q)) q++;
  const start = p === 0 ? 0 : old.lastIndexOf("\n", p - 1) + 1;
  let end = old.indexOf("\n", old.length - q);
  if (end === -1) end = old.length;
  return { start, before: old.slice(start, end), after: next.slice(start, end + next.length - old.length) };
}

interface BlockProps {
  index: number;
  id: number;
  text: string;
  language: string;
  coloured: boolean;
  layered: boolean;
  observer: IntersectionObserver | undefined;
}

// In a long text a coloured block is a compositing layer of its own: a keystroke repaints the
// block it changed while the others keep theirs, instead of every token near the screen being
// drawn again. A short text stays one plain block.
const blockClass = (layered: boolean) => (layered ? "kcode-block kcode-layer" : "kcode-block");

const tokenClass = (token: Exclude<CodeToken, string>) => {
  const alias = token.alias ? (Array.isArray(token.alias) ? token.alias : [token.alias]) : [];
  return ["token", token.type, ...alias].join(" ");
};

/**
 * Prism's tokens as the layer draws them, the one rule for React's lines and those written behind
 * its back: each text with a no-break space drawn as a space (none for ""), each token a span of
 * its classes around its content (`key`: its place among its siblings).
 */
function drawTokens<T>(
  tokens: CodeToken | CodeToken[],
  text: (text: string) => T,
  span: (className: string, content: T[], key: number) => T,
  key = 0,
): T[] {
  if (typeof tokens === "string") {
    const shown = tokens.replace(/\u00a0/g, " ");
    return shown ? [text(shown)] : [];
  }
  if (Array.isArray(tokens)) return tokens.flatMap((t, i) => drawTokens(t, text, span, i));
  return [span(tokenClass(tokens), drawTokens(tokens.content as CodeToken | CodeToken[], text, span), key)];
}

const tokenNodes = (tokens: CodeToken[]): ReactNode =>
  drawTokens<ReactNode>(
    tokens,
    (text) => text,
    (className, content, key) => (
      <span key={key} className={className}>
        {content}
      </span>
    ),
  );

/** The text nodes the layer draws for `tokens`, in order, each with the classes around it. */
const tokenLeaves = (tokens: CodeToken[]) =>
  drawTokens<{ around: string; text: string }[]>(
    tokens,
    (text) => [{ around: "", text }],
    (className, content) => content.flat().map((leaf) => ({ ...leaf, around: `/${className}${leaf.around}` })),
  ).flat();

/** Whether `line` is a JSON `Line`'s element showing `text` exactly as rendered: its text nodes, then the closing newline. */
function showsLine(line: Element | undefined, text: string, leaves = tokenLeaves(jsonLineTokens(text))): Text[] | null {
  if (!line) return null;
  const nodes: Text[] = [];
  const walk = line.ownerDocument.createTreeWalker(line, NodeFilter.SHOW_TEXT);
  for (let n = walk.nextNode(); n; n = walk.nextNode()) nodes.push(n as Text);
  if (nodes.length !== leaves.length + 1 || nodes[leaves.length].data !== "\n") return null;
  for (let i = 0; i < leaves.length; i++) if (nodes[i].data !== leaves[i].text) return null;
  return nodes;
}

/**
 * When `line`'s element showing `before` shows `after` by one text node's new text, with every
 * token kept, that node and its new text; otherwise nothing.
 */
function lineTextEdit(line: Element | undefined, before: string, after: string): { node: Text; text: string } | null {
  const was = tokenLeaves(jsonLineTokens(before));
  const now = tokenLeaves(jsonLineTokens(after));
  if (was.length !== now.length) return null;
  let changed = -1;
  for (let i = 0; i < was.length; i++) {
    if (was[i].around !== now[i].around) return null;
    if (was[i].text === now[i].text) continue;
    if (changed !== -1) return null;
    changed = i;
  }
  if (changed === -1) return null;
  const nodes = showsLine(line, before, was);
  return nodes && { node: nodes[changed], text: now[changed].text };
}

/** A `Line`'s element for `text`, as React renders it: the same elements, classes and text nodes. */
function lineElement(doc: Document, text: string): HTMLElement {
  const line = doc.createElement("span");
  const nodes = drawTokens<Node>(
    jsonLineTokens(text),
    (t) => doc.createTextNode(t),
    (className, content) => {
      const span = doc.createElement("span");
      span.className = className;
      span.append(...content);
      return span;
    },
  );
  line.append(...nodes, "\n");
  return line;
}

/** A change written into the layer behind React's back, and how to take it back before React renders. */
export interface LayerPatch {
  undo: () => void;
}

/** More lines than this in one edit (a paste) go through React. */
const PATCH_LINES = BLOCK_LINES;

/**
 * The lines `row`.. of a JSON block's element, showing `before`, made to show `after`: one text
 * node's new text where the tokens stay, else new line elements in place of the old ones. Nothing
 * when the element does not show `before` as React rendered it.
 */
export function patchLines(block: Element, row: number, before: string, after: string): LayerPatch | null {
  const was = before.split("\n");
  const now = after.split("\n");
  if (now.length > PATCH_LINES) return null;
  const old = Array.from(block.children).slice(row, row + was.length);
  if (old.length !== was.length) return null;
  if (was.length === 1 && now.length === 1) {
    const change = lineTextEdit(old[0], before, after);
    if (change) {
      const { node } = change;
      const data = node.data;
      node.data = change.text;
      return { undo: () => (node.data = data) };
    }
  }
  if (!old.every((el, i) => showsLine(el, was[i]))) return null;
  const anchor = old[old.length - 1].nextSibling;
  const fresh = now.map((line) => lineElement(block.ownerDocument, line));
  for (const el of old) el.remove();
  for (const el of fresh) block.insertBefore(el, anchor);
  return {
    undo: () => {
      for (const el of fresh) el.remove();
      // A block React has since dropped needs nothing back.
      if (anchor && anchor.parentNode !== block) return;
      for (const el of old) block.insertBefore(el, anchor);
    },
  };
}

// JSON has no token over several lines, so its lines are coloured one by one. A line is elements,
// not markup: a keystroke that keeps the line's tokens changes one text node, so the browser makes
// no new boxes and styles nothing again. Other grammars colour the block whole.
const Line = memo(function Line({ text }: { text: string }) {
  return (
    <span>
      {tokenNodes(jsonLineTokens(text))}
      {"\n"}
    </span>
  );
});

interface LineKeys {
  lines: string[];
  keys: number[];
  next: number;
}

/**
 * Keys for `lines`, an edit of `prev.lines`: the lines before and after the change keep theirs, the
 * first changed line keeps the key of the first line it replaces, and new lines get new keys. An
 * Enter then adds one line's elements, and the lines after it keep theirs, where keys by place
 * would give every later line of the block the text of the one before it.
 */
export function lineKeys(prev: LineKeys | null, lines: string[]): LineKeys {
  if (!prev) return { lines, keys: lines.map((_, i) => i), next: lines.length };
  const old = prev.lines;
  let p = 0;
  while (p < old.length && p < lines.length && old[p] === lines[p]) p++;
  let q = 0;
  while (q < old.length - p && q < lines.length - p && old[old.length - 1 - q] === lines[lines.length - 1 - q]) q++;
  let next = prev.next;
  const middle = lines.length - p - q;
  const kept = old.length - p - q;
  const keys = [
    ...prev.keys.slice(0, p),
    ...Array.from({ length: middle }, (_, i) => (i < kept ? prev.keys[p + i] : next++)),
    ...prev.keys.slice(old.length - q),
  ];
  return { lines, keys, next };
}

// Each block ends in a newline: a block's closing newline draws no line, so a block whose last
// line is empty still shows it, as the text area does.
const Block = memo(function Block({ index, id, text, language, coloured, layered, observer }: BlockProps) {
  // JSON is coloured line by line; the lines' keys follow its edits.
  const byLine = coloured && language.toLowerCase() === "json";
  const keyed = useRef<LineKeys | null>(null);
  const lines = useMemo(
    () => (byLine ? (keyed.current = lineKeys(keyed.current, text.split("\n"))) : null),
    [byLine, text],
  );
  const ref = useCallback(
    (el: HTMLSpanElement | null) => {
      if (!el || !observer) return;
      observer.observe(el);
      return () => observer.unobserve(el);
    },
    [observer],
  );
  if (!coloured)
    return (
      <span ref={ref} className="kcode-block" data-block={index} data-id={id}>
        {text + "\n"}
      </span>
    );
  if (lines)
    return (
      <span ref={ref} className={blockClass(layered)} data-block={index} data-id={id}>
        {lines.lines.map((line, i) => (
          <Line key={lines.keys[i]} text={line} />
        ))}
      </span>
    );
  return (
    <span
      ref={ref}
      className={blockClass(layered)}
      data-block={index}
      data-id={id}
      dangerouslySetInnerHTML={{ __html: highlightCode(text, language) + "\n" }}
    />
  );
});

export function CodeEditorLayer({
  text,
  language,
  blocks: given,
  ids: givenIds,
  onNear,
}: {
  text: string;
  language: string;
  /** `splitBlocks(text)`, when the caller has it already. */
  blocks?: string[];
  /** An id for each block that lasts while the block keeps its place (`editBlocks`). */
  ids?: number[];
  /** The range of blocks on screen, one either side. */
  onNear?: (range: [number, number]) => void;
}) {
  const blocks = useMemo(() => given ?? splitBlocks(text), [given, text]);
  const ids = useMemo(() => givenIds ?? blocks.map((_, i) => i), [givenIds, blocks]);
  const [observer, setObserver] = useState<IntersectionObserver>();
  // The range of blocks coloured; everything while the browser cannot say what is on screen.
  const [near, setNear] = useState<[number, number]>(() =>
    typeof IntersectionObserver === "undefined" ? [0, Infinity] : [0, 1],
  );

  // One block is coloured whole: no observer to make or feed.
  const several = blocks.length > 1;
  const nearSink = useRef(onNear);
  nearSink.current = onNear;
  // The ids of the blocks on screen: a block keeps its id when blocks before it are joined or cut.
  const shown = useRef(new Set<number>());
  const place = useRef(new Map<number, number>());
  place.current = useMemo(() => new Map(ids.map((id, i) => [id, i])), [ids]);
  const report = useCallback(() => {
    let lo = Infinity;
    let hi = -Infinity;
    for (const id of shown.current) {
      const i = place.current.get(id);
      if (i === undefined) continue;
      lo = Math.min(lo, i);
      hi = Math.max(hi, i);
    }
    if (lo > hi) return;
    setNear((prev) => (prev[0] === lo - 1 && prev[1] === hi + 1 ? prev : [lo - 1, hi + 1]));
    nearSink.current?.([lo - 1, hi + 1]);
  }, []);
  useEffect(() => {
    if (!several || typeof IntersectionObserver === "undefined") return;
    const on = shown.current;
    const io = new IntersectionObserver((entries) => {
      for (const entry of entries) {
        const id = Number((entry.target as HTMLElement).dataset.id);
        if (entry.isIntersecting) on.add(id);
        else on.delete(id);
      }
      report();
    });
    setObserver(io);
    return () => {
      io.disconnect();
      on.clear();
      setObserver(undefined);
    };
  }, [several, report]);
  // Blocks joined or cut move the others' places: the range on screen is read again.
  useEffect(report, [ids, report]);

  const groups: ReactElement[] = [];
  for (let start = 0; start < blocks.length; start += GROUP_BLOCKS)
    groups.push(
      <Group
        key={start}
        start={start}
        blocks={blocks}
        ids={ids}
        near={several ? near : ALL}
        language={language}
        observer={observer}
      />,
    );
  return groups;
}

// A keystroke changes one block: the blocks are rendered in groups, so React compares the
// blocks of the group it changed and skips the others whole (each group compares its own slice).
const GROUP_BLOCKS = 20;
const ALL: [number, number] = [0, Infinity];

interface GroupProps {
  start: number;
  blocks: string[];
  ids: number[];
  near: [number, number];
  language: string;
  observer: IntersectionObserver | undefined;
}

const sameGroup = (a: GroupProps, b: GroupProps) => {
  if (a.start !== b.start || a.language !== b.language || a.observer !== b.observer) return false;
  const end = Math.min(a.start + GROUP_BLOCKS, Math.max(a.blocks.length, b.blocks.length));
  const seen = (g: GroupProps) => [Math.max(g.near[0], a.start), Math.min(g.near[1], end - 1)];
  const [lo, hi] = seen(a);
  const [lo2, hi2] = seen(b);
  // The blocks coloured inside the group (an empty range is any range with lo > hi).
  if (!(lo > hi && lo2 > hi2) && (lo !== lo2 || hi !== hi2)) return false;
  if (a.blocks === b.blocks && a.ids === b.ids) return true;
  for (let i = a.start; i < end; i++) if (a.blocks[i] !== b.blocks[i] || a.ids[i] !== b.ids[i]) return false;
  return true;
};

const Group = memo(function Group({ start, blocks, ids, near, language, observer }: GroupProps) {
  const several = near !== ALL;
  const coloured = (i: number) => i >= near[0] && i <= near[1];
  // Keyed by colouring too: a block changes between text and markup only by a new element.
  return blocks.slice(start, start + GROUP_BLOCKS).map((block, j) => {
    const i = start + j;
    return (
      <Block
        key={(coloured(i) ? "c" : "p") + ids[i]}
        index={i}
        id={ids[i]}
        text={block}
        language={language}
        coloured={coloured(i)}
        layered={several && coloured(i)}
        observer={observer}
      />
    );
  });
}, sameGroup);
