// The recorder reports raw browser events; a recording keeps only the ones a user meant: key
// presses that produced an input, repeated clicks and the steps of one drag fold away. The list
// is normalised whole after every event, so the result never depends on how events arrived.
import type { RecordedEvent } from "./model";

const LOOK_AHEAD = 49;
const MODIFIER_FLAGS: Record<string, keyof RecordedEvent> = {
  Shift: "shiftKey",
  Alt: "altKey",
  Control: "ctrlKey",
  Meta: "metaKey",
};

interface Point {
  x: number;
  y: number;
}

const payloadOf = (e: RecordedEvent): Record<string, unknown> =>
  e.payload && typeof e.payload === "object" ? e.payload : {};
const pointOf = (v: unknown): Point | undefined => {
  const p = v as Partial<Point> | undefined;
  return p && typeof p.x === "number" && typeof p.y === "number" ? { x: p.x, y: p.y } : undefined;
};
export const urlOfEvent = (e: RecordedEvent): string | undefined => {
  const url = e.value ?? payloadOf(e).url;
  return typeof url === "string" ? url : undefined;
};
/** A drag on an element: where it started and ended, and how far the pointer moved before the report. */
export const dragPoints = (e: RecordedEvent) => {
  const p = payloadOf(e);
  return { start: pointOf(p.start), end: pointOf(p.end), diff: pointOf(p.diff) ?? { x: 0, y: 0 } };
};
/** The point of a click at a point on an element. */
export const clickPoint = (e: RecordedEvent): Point | undefined => pointOf(payloadOf(e)) ?? pointOf(payloadOf(e).point);

const isClick = (action: string) => action === "click" || action === "click_at_point_on_element";
const timeOf = (e: RecordedEvent) => e.time ?? 0;

function displayName(name: string | undefined): string | undefined {
  if (name === undefined) return undefined;
  const first = name.split(/\r?\n/)[0];
  return first.length > 30 ? first.slice(0, 30) + "..." : first;
}

export function elementTypeOf(e: RecordedEvent): string {
  switch ((e.elementType ?? "").toLowerCase()) {
    case "button":
      return "Button";
    case "a":
    case "link":
      return "Link";
    case "input":
      return e.inputType === "radio" ? "Radio Button" : e.inputType === "checkbox" ? "Check Box" : "Input";
    case "textarea":
      return "Input";
    case "nav":
      return "Nav";
    default:
      return "";
  }
}

/** A key press whose effect the following events already show. */
function keyPressFolds(list: readonly RecordedEvent[], at: number): boolean {
  const e = list[at];
  for (let i = at + 1; i < list.length && i <= at + LOOK_AHEAD; i++) {
    const next = list[i];
    if (next.target !== e.target) break;
    if (next.action === "input") return true;
    if (next.action !== "keydown" && next.action !== "keyup") break;
  }
  const next = list[at + 1];
  if (!next) return false;
  const flag = e.key !== undefined ? MODIFIER_FLAGS[e.key] : undefined;
  if (flag && next[flag] === true) return true;
  if (next.action !== "input" || next.target !== e.target) return false;
  return (
    (next.value ?? "").length > 1 ||
    (next.inputData !== undefined && next.inputData === e.key) ||
    (next.inputActionType === "deleteContentBackward" && e.key === "Backspace")
  );
}

type Against = "append" | "drop" | "merged";

function againstLast(last: RecordedEvent, e: RecordedEvent): Against {
  const dt = Math.abs(timeOf(e) - timeOf(last));
  if (last.action === e.action && dt <= 500) {
    if (e.target === undefined && last.target === undefined) {
      if (e.action !== "open_url" || urlOfEvent(e) === urlOfEvent(last)) return "drop";
    } else if (e.target === last.target) {
      if (e.action === "input") {
        if (e.value === last.value) return "drop";
      } else if (isClick(e.action) ? dt < 100 : dt < 200) return "drop";
    }
  }
  if (
    isClick(e.action) &&
    payloadOf(e).mousedown &&
    last.action === e.action &&
    last.target === e.target &&
    last.page === e.page &&
    dt <= 200
  )
    return "drop";
  if (e.action === "input" && last.action === "input" && e.target === last.target) {
    last.value = e.value ?? e.innerText;
    last.time = e.time;
    return "merged";
  }
  if (e.action === "type_text" && last.action === "type_text") {
    last.value = (last.value ?? "") + (e.value ?? "");
    last.time = e.time;
    return "merged";
  }
  if (e.action === "click_and_move_on_element" && last.action === e.action && last.target === e.target) {
    const prev = dragPoints(last);
    const now = dragPoints(e);
    if (prev.end && now.start && now.end) {
      const sx = now.start.x - now.diff.x;
      const sy = now.start.y - now.diff.y;
      if (Math.abs(sx - prev.end.x) <= 10 && Math.abs(sy - prev.end.y) <= 10) {
        last.payload = { ...payloadOf(last), end: now.end };
        last.time = e.time;
        return "merged";
      }
    }
  }
  if (
    e.action === "click_at_point_on_element" &&
    last.action === "click_and_move_on_element" &&
    last.target === e.target
  ) {
    const end = dragPoints(last).end;
    const at = clickPoint(e);
    if (end && at && end.x === at.x && end.y === at.y) return "drop";
  }
  if (e.action === "drop") {
    last.followingEvent = e;
    return "merged";
  }
  return "append";
}

/** Each output event is a copy; the copies share the raw event's drawn names. */
const copyOf = (e: RecordedEvent): RecordedEvent => {
  e.drawn ??= {};
  return { ...e };
};

export function normalizeRecordedEvents(events: readonly RecordedEvent[]): RecordedEvent[] {
  const sorted = events
    .map((e, i) => ({ e, i }))
    .sort((a, b) => timeOf(a.e) - timeOf(b.e) || a.i - b.i)
    .map((x) => x.e);
  const out: RecordedEvent[] = [];
  for (let i = 0; i < sorted.length; i++) {
    const raw = sorted[i];
    if (raw.action === "input" && (raw.inputType === "radio" || raw.inputType === "checkbox")) continue;
    // Coordinate-mode switches and key releases never make a step of their own.
    if (raw.action === "set_custom_canvas" || raw.action === "keyup") continue;
    const last = out[out.length - 1];
    if (raw.target === undefined || raw.target === "") {
      if (raw.action === "open_url" && last?.action === "open_url" && urlOfEvent(last) === urlOfEvent(raw)) continue;
      // Steps the interface added are meant as they are; the recorder's own repeats still fold.
      if (raw.step || !last || againstLast(last, raw) === "append") out.push(copyOf(raw));
      continue;
    }
    const e = copyOf(raw);
    e.name = displayName(e.name);
    e.elementType = elementTypeOf(e);
    if (e.action === "keydown" && keyPressFolds(sorted, i)) continue;
    if (!last) {
      if (e.action !== "drop") out.push(e);
      continue;
    }
    if (againstLast(last, e) === "append") out.push(e);
  }
  return out;
}
