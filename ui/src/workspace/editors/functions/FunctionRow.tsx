// A function's read view: expand arrow, comment, kind, name, parameters, return type and options.
import { type ReactNode, useState } from "react";
import { advancedTemplateByKey } from "../../../core/catalogue";
import type { FunctionSource, ListFunction } from "../../../core/functionList";
import type { PageFunction } from "../../../core/page";
import { Icon, Text, useTheme } from "../../../kit";

export function FunctionRow({
  fn,
  source,
  sourceType,
  expanded,
  onClick,
  onToggle,
  options,
  mobile,
}: {
  fn: ListFunction;
  source: FunctionSource;
  sourceType?: string;
  mobile?: boolean;
  expanded: boolean;
  onClick: () => void;
  onToggle: () => void;
  options: ReactNode;
}) {
  const palette = useTheme();
  const page = fn as PageFunction;
  const [hover, setHover] = useState(false);
  const custom =
    sourceType === "custom" ? (advancedTemplateByKey(page.customType)?.name ?? page.customType ?? "Common") : undefined;
  const rt = source === "page" ? page.returnData?.type : undefined;
  return (
    <div
      data-testid="function-row"
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onClick={onClick}
      style={{ display: "flex", alignItems: "center", gap: 8, padding: "6px 8px", cursor: "pointer", minHeight: 30 }}
    >
      <span
        data-testid="function-expand"
        onClick={(e) => {
          e.stopPropagation();
          onToggle();
        }}
      >
        <Icon name={expanded ? "ChevronDown" : "ChevronRight"} size={12} />
      </span>
      <div style={{ display: "flex", flexDirection: "column", flex: 1, minWidth: 0 }}>
        {fn.comment && (
          <Text variant="small" codeVariant="codeGrey">
            {`# ${fn.comment}`}
          </Text>
        )}
        <div style={{ display: "flex", alignItems: "center", gap: 6, flexWrap: "wrap" }}>
          {custom && (
            <span
              style={{
                fontSize: 11,
                padding: "1px 6px",
                borderRadius: 8,
                background: palette.inputBg,
                color: palette.codeTurquoise,
              }}
            >
              {custom}
            </span>
          )}
          {(mobile || page.mobileOs !== undefined) && (
            <Icon
              name={page.secondary ? "action-split" : "action-join"}
              tooltip={
                page.secondary
                  ? "Individual implementation for Android and iOS"
                  : "Common implementation for both Android and iOS"
              }
            />
          )}
          <Text variant="medium" codeVariant="codeYellow">
            {fn.name || "(unnamed)"}
          </Text>
          <Text variant="medium" codeVariant="codeGrey">
            {"(" + (fn.params ?? []).map((p) => `${p.name}: ${p.type}`).join(", ") + ")"}
          </Text>
          {rt && rt !== "none" && (
            <Text variant="medium" codeVariant="codeBlue">
              {` -> ${rt}`}
            </Text>
          )}
        </div>
      </div>
      <div
        onClick={(e) => e.stopPropagation()}
        style={{ visibility: hover ? "visible" : "hidden", display: "flex", gap: 4 }}
      >
        {options}
      </div>
    </div>
  );
}
