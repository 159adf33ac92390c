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

/** The text cut into blocks of `BLOCK_LINES` lines (the last one may be shorter); a short text stays whole. */
export function splitBlocks(text: string): string[] {
  const blocks: string[] = [];
  let start = 0;
  let count = 0;
  // The native search is many times faster than a loop over the characters, and this runs on every keystroke.
  for (let i = text.indexOf("\n"); i !== -1; i = text.indexOf("\n", i + 1)) {
    if (++count === BLOCK_LINES) {
      blocks.push(text.slice(start, i));
      start = i + 1;
      count = 0;
    }
  }
  blocks.push(text.slice(start));
  return blocks.length * BLOCK_LINES > WHOLE_TEXT_LINES ? blocks : [text];
}

interface BlockProps {
  index: number;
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

// Prism's own markup, as elements: the same classes, and a no-break space drawn as a space.
function tokenNodes(tokens: CodeToken | CodeToken[]): ReactNode {
  if (typeof tokens === "string") return tokens.replace(/\u00a0/g, " ");
  if (Array.isArray(tokens)) return tokens.map((t, i) => (typeof t === "string" ? tokenNodes(t) : tokenSpan(t, i)));
  return tokenSpan(tokens, 0);
}

function tokenSpan(token: Exclude<CodeToken, string>, key: number): ReactElement {
  const alias = token.alias ? (Array.isArray(token.alias) ? token.alias : [token.alias]) : [];
  return (
    <span key={key} className={["token", token.type, ...alias].join(" ")}>
      {tokenNodes(token.content as CodeToken | CodeToken[])}
    </span>
  );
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

// Each block ends in a newline: a block's closing newline draws no line, so a block whose last
// line is empty still shows it, as the text area does.
const Block = memo(function Block({ index, text, language, coloured, layered, observer }: BlockProps) {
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
      <span ref={ref} className="kcode-block" data-block={index}>
        {text + "\n"}
      </span>
    );
  if (language.toLowerCase() === "json")
    return (
      <span ref={ref} className={blockClass(layered)} data-block={index}>
        {text.split("\n").map((line, i) => (
          <Line key={i} text={line} />
        ))}
      </span>
    );
  return (
    <span
      ref={ref}
      className={blockClass(layered)}
      data-block={index}
      dangerouslySetInnerHTML={{ __html: highlightCode(text, language) + "\n" }}
    />
  );
});

export function CodeEditorLayer({
  text,
  language,
  blocks: given,
  onNear,
}: {
  text: string;
  language: string;
  /** `splitBlocks(text)`, when the caller has it already. */
  blocks?: string[];
  /** The range of blocks on screen, one either side. */
  onNear?: (range: [number, number]) => void;
}) {
  const blocks = useMemo(() => given ?? splitBlocks(text), [given, text]);
  const [observer, setObserver] = useState<IntersectionObserver>();
  // The range of blocks coloured; everything while the browser cannot say what is on screen.
  const [near, setNear] = useState<[number, number]>(() =>
    typeof IntersectionObserver === "undefined" ? [0, Infinity] : [0, 1],
  );

  // One block is coloured whole: no observer to make or feed.
  const several = blocks.length > 1;
  const nearSink = useRef(onNear);
  nearSink.current = onNear;
  useEffect(() => {
    if (!several || typeof IntersectionObserver === "undefined") return;
    const shown = new Set<number>();
    const io = new IntersectionObserver((entries) => {
      for (const entry of entries) {
        const index = Number((entry.target as HTMLElement).dataset.block);
        if (entry.isIntersecting) shown.add(index);
        else shown.delete(index);
      }
      if (shown.size === 0) return;
      const lo = Math.min(...shown) - 1;
      const hi = Math.max(...shown) + 1;
      setNear((prev) => (prev[0] === lo && prev[1] === hi ? prev : [lo, hi]));
      nearSink.current?.([lo, hi]);
    });
    setObserver(io);
    return () => {
      io.disconnect();
      setObserver(undefined);
    };
  }, [several]);

  const coloured = (i: number) => !several || (i >= near[0] && i <= near[1]);
  // Keyed by colouring too: a block changes between text and markup only by a new element.
  return blocks.map((block, i) => (
    <Block
      key={(coloured(i) ? "c" : "p") + i}
      index={i}
      text={block}
      language={language}
      coloured={coloured(i)}
      layered={several && coloured(i)}
      observer={observer}
    />
  ));
}
