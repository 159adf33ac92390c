// Telemetry starts after the first paint, from its own chunk.
setTimeout(() => {
  import("./initTelemetry").then(
    (m) => m.initTelemetry(),
    (e) => console.warn("Telemetry not loaded:", e),
  );
}, 0);
