// The editing contract every editor follows: read once, write the whole file per change, never
// show a failed write as saved, never write over a file that could not be read.
import { deepEqual } from "./deepEqual";
import type { ReadResult, WriteResult } from "./projectFs";
import { FileWriteError } from "./projectFs";

export type EditStatus = "loading" | "ready" | "error";

export interface EditSnapshot<T> {
  status: EditStatus;
  /** What the editor shows: the last change made, written or on its way. */
  content: T | undefined;
  /** The reader's error while `status` is "error". */
  error?: string;
  /** A write is in flight. */
  writing: boolean;
}

export type ChangeOutcome = "unchanged" | "written" | "failed" | "refused" | "dropped";

export interface EditSessionOptions<T> {
  read: () => Promise<ReadResult<T>>;
  write: (content: T) => Promise<WriteResult>;
  equal?: (a: T, b: T) => boolean;
  onWriteError?: (result: Extract<WriteResult, { success: false }>) => void;
}

/**
 * One editor's file. Changes show at once and are written one after another; when a write
 * fails the content returns to what last reached the disk and the changes queued behind the
 * failed one are dropped, so the screen, the error bar and the file agree.
 */
export class FileEditSession<T> {
  private snapshot: EditSnapshot<T> = { status: "loading", content: undefined, writing: false };
  private onDisk: T | undefined;
  private readonly listeners = new Set<(s: EditSnapshot<T>) => void>();
  private tail: Promise<unknown> = Promise.resolve();
  private pending = 0;
  /** Bumped by a failure or a reload: queued writes of an older epoch are dropped. */
  private epoch = 0;
  private readEpoch = 0;
  private readonly equal: (a: T, b: T) => boolean;

  constructor(private readonly options: EditSessionOptions<T>) {
    this.equal = options.equal ?? deepEqual;
  }

  get current(): EditSnapshot<T> {
    return this.snapshot;
  }

  subscribe(listener: (s: EditSnapshot<T>) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(next: Partial<EditSnapshot<T>>) {
    this.snapshot = { ...this.snapshot, ...next };
    for (const l of this.listeners) l(this.snapshot);
  }

  async load(): Promise<void> {
    const mine = ++this.readEpoch;
    this.epoch++;
    this.set({ status: "loading", error: undefined });
    let result: ReadResult<T>;
    try {
      result = await this.options.read();
    } catch (e) {
      result = { success: false, error: e instanceof Error ? e.message : String(e) };
    }
    if (mine !== this.readEpoch) return;
    if (result.success) {
      this.onDisk = result.data;
      this.set({ status: "ready", content: result.data, error: undefined });
    } else {
      this.onDisk = undefined;
      this.set({ status: "error", content: undefined, error: result.error });
    }
  }

  /** Applies one change: the whole new content, or an update of the shown content. */
  change(next: T | ((current: T) => T)): Promise<ChangeOutcome> {
    if (this.snapshot.status !== "ready" || this.snapshot.content === undefined) return Promise.resolve("refused");
    const current = this.snapshot.content;
    const content = typeof next === "function" ? (next as (c: T) => T)(current) : next;
    if (this.equal(content, current)) return Promise.resolve("unchanged");
    this.set({ content });
    const epoch = this.epoch;
    this.pending++;
    this.set({ writing: true });
    const run = this.tail.then(async (): Promise<ChangeOutcome> => {
      if (epoch !== this.epoch) return "dropped";
      let result: WriteResult;
      try {
        result = await this.options.write(content);
      } catch (e) {
        result = { success: false, path: "", errorCode: FileWriteError.UNKNOWN, error: e };
      }
      if (epoch !== this.epoch) return result.success ? "written" : "failed";
      if (result.success) {
        this.onDisk = content;
        return "written";
      }
      this.epoch++;
      this.set({ content: this.onDisk });
      this.options.onWriteError?.(result);
      return "failed";
    });
    this.tail = run.finally(() => {
      this.pending--;
      if (this.pending === 0) this.set({ writing: false });
    });
    return run;
  }

  /** Resolves once every write asked for so far has settled. */
  settled(): Promise<void> {
    return this.tail.then(() => undefined);
  }
}
