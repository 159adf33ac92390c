import { useMemo, useState } from "react";
import type { StateWithSetters } from "../contexts";

/** A state record with a stable `setX` per member, as the shared run and recorder state want it. */
export function useStateRecord<T extends object>(initial: () => T): [StateWithSetters<T>, (next: T) => void] {
  const [values, setValues] = useState<T>(initial);
  const setters = useMemo(() => {
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(initial())) {
      out[`set${key.charAt(0).toUpperCase()}${key.slice(1)}`] = (v: unknown) =>
        setValues((old) => {
          const prev = (old as Record<string, unknown>)[key];
          const next = typeof v === "function" ? (v as (o: unknown) => unknown)(prev) : v;
          return Object.is(prev, next) ? old : { ...old, [key]: next };
        });
    }
    return out;
    // The members are fixed by the initial record.
  }, []);
  const value = useMemo(() => ({ ...values, ...setters }) as StateWithSetters<T>, [values, setters]);
  return [value, setValues];
}
