import { useEffect, useSyncExternalStore } from "react";
import { type CompanionStatus, rowIcon, rowPercentage, rowStatusText } from "../../core/install";
import { CodeColor, FontType, Icon, IconColor, Spinner, SpinnerSize, Text } from "../../kit";
import { downloadView, followDownloads, subscribeDownloads } from "./downloads";

function StatusIcon({ row }: { row: CompanionStatus }) {
  switch (rowIcon(row)) {
    case "done":
      return <Icon name="action-tick" color={IconColor.green} size={14} />;
    case "failed":
      return <Icon name="action-warning" color={IconColor.red} size={14} />;
    default:
      return <Spinner size={SpinnerSize.xSmall} />;
  }
}

/** One row per program: its name, an icon, the status and, while it downloads, the percentage. */
export default function CompanionStatusList({ dependencies }: { dependencies: CompanionStatus[] }) {
  useEffect(() => void followDownloads(), []);
  const view = useSyncExternalStore(subscribeDownloads, downloadView);
  if (dependencies.length === 0) return null;
  return (
    <div
      data-testid="companion-status-list"
      role="list"
      style={{
        display: "grid",
        gridTemplateColumns: "150px 16px auto",
        columnGap: 12,
        rowGap: 8,
        alignItems: "center",
        marginTop: 8,
      }}
    >
      {dependencies.map((row) => {
        const percentage = rowPercentage(view, row.dependency);
        return (
          <div
            key={row.dependency}
            role="listitem"
            data-testid="companion-status"
            data-dependency={row.dependency}
            style={{ display: "contents" }}
          >
            <div style={{ textAlign: "right" }}>
              <Text variant="medium" fontType={FontType.code} nowrap>
                {row.dependency}
              </Text>
            </div>
            <div style={{ display: "flex", justifyContent: "center" }}>
              <StatusIcon row={row} />
            </div>
            <div style={{ display: "flex", gap: 8, minWidth: 200 }}>
              <Text variant="medium" codeVariant={rowIcon(row) === "failed" ? CodeColor.red : CodeColor.grey} nowrap>
                {rowStatusText(row)}
              </Text>
              {percentage !== undefined && (
                <Text variant="medium" codeVariant={CodeColor.blue} nowrap>
                  <span data-testid="companion-percentage">{`${percentage.toFixed(2)}%`}</span>
                </Text>
              )}
            </div>
          </div>
        );
      })}
    </div>
  );
}
