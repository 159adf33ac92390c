// A large response body, read-only: only the lines in view are laid out and coloured, so a body
// of megabytes opens at once and scrolls smoothly. Text is rendered as text, never as markup.
import { useMemo, useRef } from "react";
import { type ApiBodyType, jsonLineTokens } from "../../core/runner/dryRun";
import { CODE_FONT, useIsDark, useTheme } from "../../kit";
import { useVirtualRows, virtualRowStyle } from "../../kit/VirtualRows";

const LINE_HEIGHT = 20;
const HEIGHT = 360;

export function LargeBodyView({ body, bodyType }: { body: string; bodyType: ApiBodyType }) {
  const palette = useTheme();
  const dark = useIsDark();
  const lines = useMemo(() => body.split("\n"), [body]);
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualRows({
    count: lines.length,
    scroller,
    rowHeight: LINE_HEIGHT,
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
              ...virtualRowStyle(row.start),
              // As wide as its line: the box scrolls sideways to the longest.
              left: undefined,
              right: undefined,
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
