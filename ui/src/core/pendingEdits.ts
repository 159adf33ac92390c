// What the interface still owes the disk: writes on their way, fields holding an edit not yet
// committed, and the commits to run before the window goes or the user is told all is saved.

type Committer = () => unknown;

const inFlight = new Set<Promise<void>>();
const committers = new Set<Committer>();
let holds = 0;
let failures = 0;
let wakers: (() => void)[] = [];

function wake(): void {
  const woken = wakers;
  wakers = [];
  for (const w of woken) w();
}

/** Counts `write` as pending until it settles, a rejection as a failed write; answers it unchanged. */
export function track<T>(write: Promise<T>): Promise<T> {
  const done: Promise<void> = write.then(
    () => undefined,
    () => {
      failures++;
    },
  );
  inFlight.add(done);
  void done.then(() => {
    inFlight.delete(done);
    wake();
  });
  return write;
}

/** Marks a commit as under way (a write still to be sent); call the answer once it is sent or dropped. */
export function hold(): () => void {
  holds++;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    holds--;
    wake();
  };
}

/**
 * Registers what commits an edit held in memory (a field's typed text, a delayed write), run by
 * `commitAll`; answers the function that removes it.
 */
export function onCommit(commit: Committer): () => void {
  committers.add(commit);
  return () => {
    committers.delete(commit);
  };
}

/** Runs every registered commit; what one answers is waited for by `settled`. */
export function commitAll(): void {
  for (const commit of [...committers]) {
    try {
      const answer = commit();
      if (answer instanceof Promise) track(answer);
    } catch (e) {
      console.error("Committing an edit failed:", e);
    }
  }
}

/** How many tracked writes have failed so far: compare two readings to learn of a failure between them. */
export function failedWrites(): number {
  return failures;
}

export function pending(): boolean {
  return inFlight.size > 0 || holds > 0;
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * Resolves true once nothing is pending, also after a task's pause (a commit may start its write
 * from an effect), or false when `limitMs` passes first.
 */
export async function settled(limitMs = Infinity): Promise<boolean> {
  const deadline = Date.now() + limitMs;
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    for (;;) {
      if (!pending()) {
        await nextTask();
        if (!pending()) return true;
      }
      const left = deadline - Date.now();
      if (left <= 0) return false;
      await new Promise<void>((resolve) => {
        wakers.push(resolve);
        if (Number.isFinite(left)) {
          clearTimeout(timer);
          timer = setTimeout(resolve, left);
        }
      });
    }
  } finally {
    clearTimeout(timer);
  }
}
