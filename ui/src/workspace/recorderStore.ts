// A recording state outside the workspace (the setup's browser step): the recorder context's
// members with setters that change this one record.
import { type RecorderContextValue, initialRecorderValues } from "./contexts";

export interface RecorderStore {
  value: RecorderContextValue;
}

export function recorderStore(onChange: () => void): RecorderStore {
  const values = initialRecorderValues() as unknown as Record<string, unknown>;
  const value: Record<string, unknown> = { ...values, dismissRecorder: () => undefined };
  for (const key of Object.keys(values)) {
    value[`set${key.charAt(0).toUpperCase()}${key.slice(1)}`] = (next: unknown) => {
      value[key] = typeof next === "function" ? (next as (v: unknown) => unknown)(value[key]) : next;
      onChange();
    };
  }
  return { value: value as unknown as RecorderContextValue };
}
