// A round figure: the value in the middle, the ring filled by filled/total.
import { Text, useTheme } from "../../kit";

export function FigureRing({
  label,
  value,
  total,
  filled,
  color,
  size = 54,
  testId,
  onClick,
}: {
  label: string;
  value: number;
  total: number;
  /** Defaults to the value. */
  filled?: number;
  color: string;
  size?: number;
  testId?: string;
  onClick?: () => void;
}) {
  const palette = useTheme();
  const stroke = 5;
  const r = (size - stroke) / 2;
  const c = 2 * Math.PI * r;
  const part = total > 0 ? Math.min(1, (filled ?? value) / total) : value > 0 ? 1 : 0;
  return (
    <div
      data-testid={testId}
      onClick={onClick}
      style={{ position: "relative", width: size, height: size, cursor: onClick ? "pointer" : undefined }}
    >
      <svg width={size} height={size} style={{ transform: "rotate(-90deg)" }} aria-hidden>
        <circle cx={size / 2} cy={size / 2} r={r} fill="none" stroke={palette.lineGrey} strokeWidth={stroke} />
        {part > 0 && (
          <circle
            cx={size / 2}
            cy={size / 2}
            r={r}
            fill="none"
            stroke={color}
            strokeWidth={stroke}
            strokeDasharray={`${c * part} ${c}`}
            strokeLinecap="round"
          />
        )}
      </svg>
      <div
        style={{
          position: "absolute",
          inset: 0,
          display: "flex",
          flexDirection: "column",
          alignItems: "center",
          justifyContent: "center",
          lineHeight: 1.1,
        }}
      >
        <Text variant="mediumBold">{String(value)}</Text>
        <Text variant="small" codeVariant="codeGrey" style={{ fontSize: 10 }}>
          {label}
        </Text>
      </div>
    </div>
  );
}
