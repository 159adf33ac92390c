// Variable parts "${name}" of a formatted text, and picking a suggestion while typing one.

export interface TextPiece {
  text: string;
  variable: boolean;
}

export function splitVariables(text: string, start = "${", end = "}"): TextPiece[] {
  const pieces: TextPiece[] = [];
  let at = 0;
  while (at < text.length) {
    const open = text.indexOf(start, at);
    if (open < 0) break;
    const close = text.indexOf(end, open + start.length);
    if (close < 0) break;
    if (open > at) pieces.push({ text: text.slice(at, open), variable: false });
    pieces.push({ text: text.slice(open, close + end.length), variable: true });
    at = close + end.length;
  }
  if (at < text.length) pieces.push({ text: text.slice(at), variable: false });
  return pieces;
}

/** The text typed after an open start key, or undefined when no variable is being typed. */
export function openVariable(text: string, start = "${", end = "}"): string | undefined {
  const open = text.lastIndexOf(start);
  if (open < 0) return undefined;
  const after = text.slice(open + start.length);
  return after.includes(end) ? undefined : after;
}

/** The text after the last start key is replaced by start key + name + end key. */
export function pickVariable(text: string, name: string, start = "${", end = "}"): string {
  const open = text.lastIndexOf(start);
  const head = open < 0 ? text : text.slice(0, open);
  return `${head}${start}${name}${end}`;
}
