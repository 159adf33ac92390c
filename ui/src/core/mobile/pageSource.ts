// A device's page source (Appium-style XML) as a tree of nodes with XPath locators and labels,
// and the tap and swipe rules of the device view. The XML parser is passed in so this stays
// free of the DOM; locators are checked for uniqueness through an index of tags and attribute
// values rather than by running XPath, which is far too slow once per candidate.
import type { RandomSource } from "../recording/model";
import { elementNameOfLabel } from "../recording/names";

/** The little of a parsed XML element this module reads (a DOM Element fits). */
export interface XmlElementLike {
  readonly tagName: string;
  readonly attributes: ArrayLike<{ readonly name: string; readonly value: string }>;
  readonly children: ArrayLike<XmlElementLike>;
}

/** Parses XML text; answers undefined when the text is not well-formed. */
export type XmlParser = (text: string) => XmlElementLike | undefined;

export interface DeviceNode {
  key: string;
  name: string;
  data: Record<string, string>;
  locator: string;
  locatorType: "XPATH";
  bounds: string;
  links: DeviceNode[];
  label: string;
  innerText: string;
  depth: number;
}

const LABEL_ATTRIBUTES = ["content-desc", "name", "label", "text", "value", "resource-id"] as const;
const LOCATOR_ATTRIBUTES = ["resource-id", "content-desc", "value", "text", "name", "label"] as const;

/** An XPath string literal for any text; quotes of both kinds are joined with concat(). */
export function xpathLiteral(value: string): string {
  const pieces = value
    .split(/(['"])/)
    .filter((p) => p !== "")
    .map((p) => (p === "'" ? `"'"` : p === '"' ? `'"'` : `"${p}"`));
  if (pieces.length === 0) return '""';
  return pieces.length === 1 ? pieces[0] : `concat(${pieces.join(", ")})`;
}

interface Indexed {
  el: XmlElementLike;
  tag: string;
  attrs: Record<string, string>;
  parent: Indexed | undefined;
  /** 1-based position among the parent's children of the same tag. */
  sibling: number;
  /** 1-based position among all nodes of the tag, in document order. */
  ofTag: number;
  sameTagSiblings: number;
  locator?: string;
}

function attributesOf(el: XmlElementLike): Record<string, string> {
  const out: Record<string, string> = {};
  for (let i = 0; i < el.attributes.length; i++) out[el.attributes[i].name] = el.attributes[i].value;
  return out;
}

function boundsOf(attrs: Record<string, string>, os: string): string {
  if (os !== "ios") return attrs.bounds ?? "";
  const [x, y, w, h] = [attrs.x, attrs.y, attrs.width, attrs.height].map((v) =>
    v === undefined || v.trim() === "" ? NaN : Number(v),
  );
  if (![x, y, w, h].every(Number.isFinite)) return "";
  return `[${x},${y}][${x + w},${y + h}]`;
}

/** Index of every element of the document: by tag and by tag, attribute and value. */
class SourceIndex {
  readonly all: Indexed[] = [];
  private byTag = new Map<string, Indexed[]>();
  private byValue = new Map<string, Indexed[]>();

  constructor(root: XmlElementLike) {
    const stack: { el: XmlElementLike; parent: Indexed | undefined; sibling: number; siblings: number }[] = [
      { el: root, parent: undefined, sibling: 1, siblings: 1 },
    ];
    while (stack.length > 0) {
      const { el, parent, sibling, siblings } = stack.pop()!;
      const tag = el.tagName;
      const list = this.byTag.get(tag) ?? [];
      const node: Indexed = {
        el,
        tag,
        attrs: attributesOf(el),
        parent,
        sibling,
        ofTag: list.length + 1,
        sameTagSiblings: siblings,
      };
      list.push(node);
      this.byTag.set(tag, list);
      this.all.push(node);
      for (const a of LOCATOR_ATTRIBUTES) {
        const v = node.attrs[a];
        if (v === undefined) continue;
        const k = valueKey(tag, a, v);
        const l = this.byValue.get(k);
        if (l) l.push(node);
        else this.byValue.set(k, [node]);
      }
      // Children pushed in reverse so they pop in document order.
      const kids: { el: XmlElementLike; sibling: number; siblings: number }[] = [];
      const counts = new Map<string, number>();
      for (let i = 0; i < el.children.length; i++) {
        const c = el.children[i];
        const n = (counts.get(c.tagName) ?? 0) + 1;
        counts.set(c.tagName, n);
        kids.push({ el: c, sibling: n, siblings: 0 });
      }
      for (const k of kids) k.siblings = counts.get(k.el.tagName)!;
      for (let i = kids.length - 1; i >= 0; i--) stack.push({ ...kids[i], parent: node });
    }
  }

  tagCount = (tag: string) => this.byTag.get(tag)?.length ?? 0;
  matches = (tag: string, attr: string, value: string) => this.byValue.get(valueKey(tag, attr, value)) ?? [];
}

const valueKey = (tag: string, attr: string, value: string) => `${tag}\u0000${attr}\u0000${value}`;
const usable = (v: string | undefined): v is string => v !== undefined && v !== "" && !v.includes("\n");

function locatorOf(n: Indexed, index: SourceIndex): string {
  if (n.locator !== undefined) return n.locator;
  const tag = n.tag;
  const anywhere = `//${tag}`;
  if (index.tagCount(tag) === 1) return (n.locator = anywhere);
  const present = LOCATOR_ATTRIBUTES.filter((a) => usable(n.attrs[a]));
  const predicate = (a: string) => `@${a}=${xpathLiteral(n.attrs[a])}`;
  for (const a of present)
    if (index.matches(tag, a, n.attrs[a]).length === 1) return (n.locator = `${anywhere}[${predicate(a)}]`);
  for (let i = 0; i < present.length; i++)
    for (let j = i + 1; j < present.length; j++) {
      const [a, b] = [present[i], present[j]];
      // Walk the shorter list of the two; only whether exactly one node has both matters.
      const [la, lb] = [index.matches(tag, a, n.attrs[a]), index.matches(tag, b, n.attrs[b])];
      const [walk, other] = la.length <= lb.length ? [la, b] : [lb, a];
      let both = 0;
      for (const m of walk) if (m.attrs[other] === n.attrs[other] && ++both > 1) break;
      if (both === 1) return (n.locator = `${anywhere}[${predicate(a)} and ${predicate(b)}]`);
    }
  for (const a of present) {
    const at = index.matches(tag, a, n.attrs[a]).indexOf(n) + 1;
    if (at > 0) return (n.locator = `(${anywhere}[${predicate(a)}])[${at}]`);
  }
  if (n.parent) {
    const parent = locatorOf(n.parent, index);
    return (n.locator = n.sameTagSiblings === 1 ? `${parent}/${tag}` : `${parent}/${tag}[${n.sibling}]`);
  }
  return (n.locator = `(${anywhere})[${n.ofTag}]`);
}

function labelOf(tag: string, attrs: Record<string, string>, random: RandomSource): string {
  for (const a of LABEL_ATTRIBUTES) if (attrs[a]) return elementNameOfLabel(attrs[a], random);
  const last = tag.slice(tag.lastIndexOf(":") + 1) || "element";
  return `${last}_${random.int(0, 999)}`;
}

/** The device view's tree of a page source; an unreadable source gives no nodes. */
export function parsePageSource(text: string, os: string, parse: XmlParser, random: RandomSource): DeviceNode[] {
  let doc: XmlElementLike | undefined;
  try {
    doc = parse(text);
  } catch {
    return [];
  }
  if (!doc) return [];
  const root = os === "ios" ? doc.children[0] : doc;
  if (!root) return [];
  const index = new SourceIndex(doc);
  const byElement = new Map(index.all.map((n) => [n.el, n]));
  const build = (el: XmlElementLike, key: string, depth: number): DeviceNode => {
    const n = byElement.get(el)!;
    const links: DeviceNode[] = [];
    for (let i = 0; i < el.children.length; i++)
      links.push(build(el.children[i], `${key}-${i}${el.children[i].tagName}`, depth + 1));
    return {
      key,
      name: n.tag || "Element",
      data: n.attrs,
      locator: locatorOf(n, index).split("\n").join("\\n"),
      locatorType: "XPATH",
      bounds: boundsOf(n.attrs, os),
      links,
      label: labelOf(n.tag, n.attrs, random),
      innerText: n.attrs.text || n.attrs.value || "",
      depth,
    };
  };
  return [build(root, `0${root.tagName}`, 0)];
}

/** Every node of a tree in document order. */
export function flattenNodes(nodes: readonly DeviceNode[]): DeviceNode[] {
  const out: DeviceNode[] = [];
  const stack = [...nodes].reverse();
  while (stack.length > 0) {
    const n = stack.pop()!;
    out.push(n);
    for (let i = n.links.length - 1; i >= 0; i--) stack.push(n.links[i]);
  }
  return out;
}

// ---------------------------------------------------------------- taps and swipes

export interface Point {
  x: number;
  y: number;
}
interface Box {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

export function parseBounds(bounds: string): Box | undefined {
  const m = /^\[(-?[\d.]+),(-?[\d.]+)\]\[(-?[\d.]+),(-?[\d.]+)\]$/.exec(bounds.trim());
  if (!m) return undefined;
  const [x1, y1, x2, y2] = m.slice(1).map(Number);
  return [x1, y1, x2, y2].every(Number.isFinite) ? { x1, y1, x2, y2 } : undefined;
}

const inside = (b: Box, p: Point) => p.x >= b.x1 && p.x <= b.x2 && p.y >= b.y1 && p.y <= b.y2;

/** 1 / area for a real box; a node without bounds or with no area scores 0, so it never wins over one. */
function scoreOf(box: Box | undefined): number {
  if (!box) return 0;
  const area = (box.x2 - box.x1) * (box.y2 - box.y1);
  return area > 0 ? 1 / area : 0;
}

/** The node under every point: smallest area first, deeper nodes winning ties. */
export function nodeAtPoints(nodes: readonly DeviceNode[], points: readonly Point[]): DeviceNode | undefined {
  let best: DeviceNode | undefined;
  let bestScore = -1;
  for (const n of flattenNodes(nodes)) {
    const box = parseBounds(n.bounds);
    if (box && !points.every((p) => inside(box, p))) continue;
    const score = scoreOf(box);
    if (score > bestScore || (score === bestScore && best && n.depth > best.depth)) {
      best = n;
      bestScore = score;
    }
  }
  return best;
}

export const TAP_DISTANCE = 30;

export type Gesture =
  { kind: "tap"; at: Point } | { kind: "swipe"; direction: "up" | "down" | "left" | "right"; from: Point; to: Point };

/** A press and release within 30 pixels both ways is a tap; anything longer is a swipe. */
export function gestureOf(from: Point, to: Point): Gesture {
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  if (Math.abs(dx) <= TAP_DISTANCE && Math.abs(dy) <= TAP_DISTANCE) return { kind: "tap", at: from };
  const direction = Math.abs(dx) > Math.abs(dy) ? (dx > 0 ? "right" : "left") : dy > 0 ? "down" : "up";
  return { kind: "swipe", direction, from, to };
}

/** A point on the shown image in the screenshot's own pixels. */
export function toImagePoint(
  p: Point,
  shown: { width: number; height: number },
  natural: { width: number; height: number },
): Point {
  if (shown.width <= 0 || shown.height <= 0) return p;
  return { x: (p.x * natural.width) / shown.width, y: (p.y * natural.height) / shown.height };
}

/**
 * A pointer's client position as a point of the screenshot shown in `box` (its bounding client
 * rectangle), under a CSS zoom of the document (the user's zoom level). WebKit reports boxes in
 * unzoomed pixels, so its box width equals the layout width and the zoom is taken out of the
 * pointer first; Chromium reports zoomed boxes, in the pointer's own pixels.
 */
export function imagePointOf(
  client: Point,
  box: { left: number; top: number; width: number; height: number },
  layoutWidth: number,
  zoom: number,
  natural: { width: number; height: number },
): Point {
  const z = zoom > 0 && zoom !== 1 && Math.abs(box.width - layoutWidth) < 1 ? zoom : 1;
  return toImagePoint({ x: client.x / z - box.left, y: client.y / z - box.top }, box, natural);
}

/** iOS screenshots are in device pixels; the source's first node gives the size in points. */
export function naturalSizeOf(
  nodes: readonly DeviceNode[],
  os: string,
  image: { width: number; height: number },
): { width: number; height: number } {
  if (os !== "ios") return image;
  const box = nodes[0] ? parseBounds(nodes[0].bounds) : undefined;
  return box && box.x2 - box.x1 > 0 && box.y2 - box.y1 > 0
    ? { width: box.x2 - box.x1, height: box.y2 - box.y1 }
    : image;
}

/** One lower-cased text per node (tag, attribute names and values), so a search only scans. */
export const searchIndexOf = (flat: readonly DeviceNode[]): string[] =>
  flat.map((n) => [n.name, ...Object.entries(n.data).flat()].join("\u0000").toLowerCase());

/** Nodes whose tag, attribute names or values hold the text (case-insensitive), in tree order. */
export function searchNodes(flat: readonly DeviceNode[], text: string, index = searchIndexOf(flat)): DeviceNode[] {
  const q = text.trim().toLowerCase();
  if (q === "") return [];
  const out: DeviceNode[] = [];
  for (let i = 0; i < flat.length; i++) if (index[i].includes(q)) out.push(flat[i]);
  return out;
}
