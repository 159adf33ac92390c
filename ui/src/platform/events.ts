// The event bus: native events arrive through deliverNativeEvent (installed on window by the
// transport); listen/once/unlisten/emit are the interface's API.
export interface KestrionEvent<T> {
  event: string;
  payload: T;
  windowLabel?: string;
}

export type EventHandler<T> = (event: KestrionEvent<T>) => void;
export type UnlistenFn = () => void;

const handlers = new Map<string, Set<EventHandler<unknown>>>();

export function listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  let set = handlers.get(event);
  if (!set) {
    set = new Set();
    handlers.set(event, set);
  }
  set.add(handler as EventHandler<unknown>);
  return Promise.resolve(() => unlisten(event, handler));
}

export function unlisten<T>(event: string, handler: EventHandler<T>): void {
  const set = handlers.get(event);
  if (!set) return;
  set.delete(handler as EventHandler<unknown>);
  // File watches and commands listen under names of their own: a name nobody listens to any more
  // goes, or every editor opened and command run would leave one behind for good.
  if (set.size === 0) handlers.delete(event);
}

/** How many event names have listeners (for tests). */
export function listenedEventCount(): number {
  return handlers.size;
}

export async function once<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const wrapped: EventHandler<T> = (e) => {
    unlisten(event, wrapped);
    handler(e);
  };
  return listen(event, wrapped);
}

/** Delivers an event to this window's listeners (also used for events raised by the page). */
export function emit<T>(event: string, payload: T, windowLabel?: string): void {
  const set = handlers.get(event);
  if (!set) return;
  for (const handler of [...set]) {
    try {
      handler({ event, payload, windowLabel });
    } catch (err) {
      console.error(`listener of ${event} failed`, err);
    }
  }
}

/** Entry point for events from the native side. */
export function deliverNativeEvent(event: string, payload: unknown, windowLabel?: string): void {
  emit(event, payload, windowLabel);
}
