// How many times a held write gives way to a newer one before it is sent anyway.
const MAX_POSTPONED = 8;

/**
 * The writes of the user preferences, one after another in the order they were asked for. A
 * write that may wait (a tab switch, say) is held for a moment, so the reads of the editor it
 * opens go first; a newer record of the same project replaces it, as it was built on it, and
 * waits its own moment (a few times at most, so quick switching still gets written). Any other
 * write sends the held one first, so an older record never lands after a newer one.
 */
export class PreferenceWriteQueue<T> {
  private chain: Promise<void> = Promise.resolve();
  private held:
    | {
        item: T;
        key: string;
        cancel: () => void;
        postponed: number;
        waiters: { resolve: () => void; reject: (e: unknown) => void }[];
      }
    | undefined;

  /**
   * @param write writes one item; a rejection reaches the callers of that item only.
   * @param schedule runs `send` a moment later; answers a function that cancels it.
   */
  constructor(
    private readonly write: (item: T) => Promise<void>,
    private readonly schedule: (send: () => void) => () => void,
  ) {}

  /** Written after every item asked for before it, held ones included. */
  now(item: T): Promise<void> {
    this.flush();
    return this.enqueue(item);
  }

  /** Held for a moment; a later item of the same `key` takes its place. */
  later(item: T, key: string): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      const held = this.held;
      if (held && held.key === key) {
        held.item = item;
        held.waiters.push({ resolve, reject });
        if (held.postponed < MAX_POSTPONED) {
          held.postponed++;
          held.cancel();
          held.cancel = this.schedule(() => this.flush());
        }
        return;
      }
      this.flush();
      this.held = {
        item,
        key,
        cancel: this.schedule(() => this.flush()),
        postponed: 0,
        waiters: [{ resolve, reject }],
      };
    });
  }

  /** Sends a held item now (the page is going away, say). */
  flush(): void {
    const held = this.held;
    if (!held) return;
    this.held = undefined;
    held.cancel();
    this.enqueue(held.item).then(
      () => held.waiters.forEach((w) => w.resolve()),
      (e: unknown) => held.waiters.forEach((w) => w.reject(e)),
    );
  }

  private enqueue(item: T): Promise<void> {
    const next = this.chain.then(() => this.write(item));
    this.chain = next.catch(() => undefined);
    return next;
  }
}
