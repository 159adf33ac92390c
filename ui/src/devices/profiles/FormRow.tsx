// One labelled row of the run-profile form; the mobile devices section lays its rows out the same.
import type { ReactNode } from "react";
import { Text } from "../../kit";

export function Row({ label, children, testId }: { label: ReactNode; children: ReactNode; testId?: string }) {
  return (
    <div data-testid={testId} style={{ display: "flex", alignItems: "center", gap: 12, minHeight: 32 }}>
      <div style={{ width: 190, flexShrink: 0 }}>
        {typeof label === "string" ? <Text variant="mediumSemiBold">{label}</Text> : label}
      </div>
      <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap" }}>{children}</div>
    </div>
  );
}
