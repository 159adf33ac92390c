import { useEffect, useRef } from "react";

/**
 * Runs `effect` when a value in `deps` has changed since the last run, never on mount: a field's
 * own text copied from the value it edits. A copy made on mount as well could land after a key
 * typed into the freshly shown field (its effects run late on a busy page) and put the old
 * value back over it.
 */
export function useChangeEffect(effect: () => void, deps: readonly unknown[]): void {
  const seen = useRef(deps);
  useEffect(() => {
    const before = seen.current;
    seen.current = deps;
    if (before.length === deps.length && before.every((d, i) => Object.is(d, deps[i]))) return;
    effect();
    // The caller's deps are the effect's.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}
