// A large response body, read-only: only the lines in view are laid out and coloured, so a body
// of megabytes opens at once and scrolls smoothly. Text is rendered as text, never as markup.
import { useVirtualizer } from "@tanstack/react-virtual";
import { useMemo, useRef } from "react";
import { type ApiBodyType, jsonLineTokens } from "../../core/runner/dryRun";
import { CODE_FONT, useIsDark, useTheme } from "../../kit";

const LINE_HEIGHT = 20;
const HEIGHT = 360;

export function LargeBodyView({ body, bodyType }: { body: string; bodyType: ApiBodyType }) {
  const palette = useTheme();
  const dark = useIsDark();
  const lines = useMemo(() => body.split("\n"), [body]);
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualizer({
    count: lines.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => LINE_HEIGHT,
    overscan: 20,
    // The first draw already holds the lines in view, before the box has been measured.
    initialRect: { width: 700, height: HEIGHT },
  });
  return (
    <div
      ref={scroller}
      className={`kcode kcode-${dark ? "dark" : "light"}`}
      data-testid="api-response-large-body"
      style={{
        height: HEIGHT,
        overflow: "auto",
        border: `0.5px solid ${palette.lineGrey}`,
        borderRadius: 4,
        fontFamily: CODE_FONT,
        fontSize: 12,
      }}
    >
      <div style={{ height: virtual.getTotalSize(), position: "relative" }}>
        {virtual.getVirtualItems().map((row) => (
          <div
            key={row.index}
            style={{
              position: "absolute",
              top: 0,
              transform: `translateY(${row.start}px)`,
              height: LINE_HEIGHT,
              lineHeight: `${LINE_HEIGHT}px`,
              padding: "0 15px",
              whiteSpace: "pre",
            }}
          >
            {bodyType === "json"
              ? jsonLineTokens(lines[row.index]).map((t, i) =>
                  t.kind === "text" ? (
                    t.text
                  ) : (
                    <span key={i} className={`token ${t.kind}`}>
                      {t.text}
                    </span>
                  ),
                )
              : lines[row.index]}
          </div>
        ))}
      </div>
    </div>
  );
}
