// The element table's column titles.
import { ElementFieldTable } from "../../../core/page";
import { Text, useTheme } from "../../../kit";
import { LINE, OPTIONS_WIDTH, TAIL_COLUMNS, columnStyle, leadColumns } from "./ElementRow";

const header = (label: string, key: Parameters<typeof columnStyle>[0]) => (
  <div style={{ ...columnStyle(key), padding: "0 6px" }}>
    <Text variant="smallSemiBold">{label}</Text>
  </div>
);

export function ElementTableHeader({ testType }: { testType: string }) {
  const palette = useTheme();
  return (
    <div
      data-testid="element-table-header"
      style={{ ...LINE, padding: "4px 0", borderBottom: `1px solid ${palette.lineGrey}` }}
    >
      <div style={leadColumns(testType === "mobile")}>
        {header(ElementFieldTable.name.label, "name")}
        {testType === "mobile" && header(ElementFieldTable.mobileOs.label, "mobileOs")}
        {header(ElementFieldTable.locatorType.label, "locatorType")}
        {header(ElementFieldTable.locator.label, "locator")}
      </div>
      <div style={TAIL_COLUMNS}>
        {header(ElementFieldTable.backup.label, "backup")}
        {header(ElementFieldTable.elementType.label, "elementType")}
        <div style={{ marginLeft: "auto", flexShrink: 0, width: OPTIONS_WIDTH }} />
      </div>
    </div>
  );
}
