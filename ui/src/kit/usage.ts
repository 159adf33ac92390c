// Where the kit's usage events go; the app points it at its analytics at start-up.
type Sink = (name: string, properties?: Record<string, unknown>) => void;
let sink: Sink = () => undefined;

export function setKitUsageSink(next: Sink): void {
  sink = next;
}
export function trackKitEvent(name: string, properties?: Record<string, unknown>): void {
  try {
    sink(name, properties);
  } catch (e) {
    console.error("A usage event failed:", e);
  }
}
