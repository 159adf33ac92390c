// Which blocks of a long text the code editor's text area holds. WebKitGTK lays out a text area's
// whole text on every keystroke (its text is one text node), so a long text costs tens of
// milliseconds a key; the text area holds the blocks on screen and near the selection instead,
// over the coloured layer that shows the whole text.

/**
 * Blocks either side of what is needed that the text area holds too. Kept small: WebKitGTK lays out
 * and paints every line the text area holds on each keystroke.
 */
export const WINDOW_MARGIN = 1;
/** The window moves once what is needed comes this close to its edge. */
export const WINDOW_EDGE = 1;
/** A window larger than needed by more than this is cut back. */
const WINDOW_SLACK = 4;

export type BlockRange = readonly [number, number];

/** The offset where each block starts, and one past the end (the text's length + 1). */
export function blockStarts(blocks: readonly string[]): number[] {
  const starts = [0];
  for (const block of blocks) starts.push(starts[starts.length - 1] + block.length + 1);
  return starts;
}

/** The block holding `offset` (an offset on a joining newline belongs to the block before it). */
export function blockAt(starts: readonly number[], offset: number): number {
  let lo = 0;
  let hi = starts.length - 2;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= offset) lo = mid;
    else hi = mid - 1;
  }
  return Math.max(0, lo);
}

const clamp = (range: BlockRange, count: number): [number, number] => [
  Math.max(0, Math.min(range[0], count - 1)),
  Math.max(0, Math.min(range[1], count - 1)),
];

/**
 * The window for what must be in the text area (the blocks on screen and those of the selection):
 * the current one while it still holds them with room to spare and is not much larger, else a new
 * one around them. `keepLarge` keeps a window larger than needed (the selection of everything).
 */
export function planWindow(
  count: number,
  needed: BlockRange,
  current: BlockRange | null,
  keepLarge = false,
): [number, number] {
  const [lo, hi] = clamp(needed, count);
  if (current) {
    const [a, b] = clamp(current, count);
    const roomy = (a <= lo - WINDOW_EDGE || a === 0) && (b >= hi + WINDOW_EDGE || b === count - 1);
    const small = b - a <= hi - lo + 2 * WINDOW_MARGIN + WINDOW_SLACK;
    if (a <= lo && b >= hi && roomy && (small || keepLarge)) return [a, b];
  }
  return clamp([lo - WINDOW_MARGIN, hi + WINDOW_MARGIN], count);
}

/** A selection further than this from the screen is left out of the window until a key is pressed. */
export const WINDOW_DETACH = 10;

/**
 * The blocks the window must hold: those on screen and the selection's while it is near them, or
 * the selection's alone when a key goes to it (a caret left far off by scrolling: the key brings it back).
 */
export function neededBlocks(view: BlockRange, selection: BlockRange, forKey: boolean): BlockRange {
  const near = selection[0] <= view[1] + WINDOW_DETACH && selection[1] >= view[0] - WINDOW_DETACH;
  if (near) return spanning(view, selection);
  return forKey ? selection : view;
}

/** The union of two ranges. */
export const spanning = (x: BlockRange, y: BlockRange): [number, number] => [
  Math.min(x[0], y[0]),
  Math.max(x[1], y[1]),
];
