// The recorded steps as small read-only rows: each part in its colour, element names editable,
// delete and recover per step, and room for the review's own row actions.
import { type ReactNode, useState } from "react";
import type { Step, StepPart } from "../../core/steps";
import { Button, ButtonVariant, useLeaveCommit, useTheme } from "../../kit";
import { partColour } from "../../kit/partDisplay";
import { stepText } from "../../core/recording/stepText";

const lastSegment = (ref: string) => ref.slice(ref.lastIndexOf(">") + 1).trim();

export { stepText };

function ElementName({
  part,
  onRename,
}: {
  part: StepPart;
  onRename?: (reference: string, name: string) => string | undefined;
}) {
  const palette = useTheme();
  const ref = part.content ?? "";
  const [editing, setEditing] = useState<string | undefined>();
  const [error, setError] = useState("");
  const prefix = ref.includes(">") ? ref.slice(0, ref.lastIndexOf(">") + 1) + " " : "";
  const colour = palette[partColour(part) as keyof typeof palette] as string;
  const commit = (typed: string) => {
    const name = typed.trim();
    if (!onRename || name === lastSegment(ref) || name === "") return setEditing(undefined);
    const failed = onRename(ref, name);
    if (failed) return setError(failed);
    setError("");
    setEditing(undefined);
  };
  const leave = useLeaveCommit(commit);
  if (editing === undefined || !onRename)
    return (
      <span
        data-testid="recorded-element"
        title={onRename ? "Click to rename the element" : ref}
        onClick={() => onRename && setEditing(lastSegment(ref))}
        style={{
          color: colour,
          cursor: onRename ? "text" : undefined,
          borderBottom: onRename ? "1px dashed" : undefined,
        }}
      >
        {ref}
      </span>
    );
  return (
    <span style={{ display: "inline-flex", alignItems: "center", gap: 2 }}>
      <span style={{ color: colour }}>{prefix}</span>
      <input
        data-testid="recorded-element-input"
        autoFocus
        value={editing}
        onChange={(e) => {
          leave.changed(e.target.value, e.target);
          setEditing(e.target.value);
        }}
        onFocus={(e) => leave.focused(e.currentTarget)}
        onBlur={(e) => leave.left(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") leave.entered(e.currentTarget.value);
          if (e.key === "Escape") {
            leave.taken();
            setEditing(undefined);
          }
        }}
        title={error || undefined}
        style={{
          width: Math.max(60, editing.length * 7),
          fontSize: 11,
          color: palette.neutralPrimary,
          background: palette.inputBg,
          border: `1px solid ${error ? palette.red : palette.lineGrey}`,
          borderRadius: 3,
        }}
      />
      {error && <span style={{ color: palette.red }}>{error}</span>}
    </span>
  );
}

function StepLine({
  step,
  onRename,
  canRename,
}: {
  step: Step;
  onRename?: (ref: string, name: string) => string | undefined;
  canRename?: (ref: string) => boolean;
}) {
  const palette = useTheme();
  if (step.key === "comment") return <span style={{ color: palette.codeGreen }}># {step.parts[0]?.content ?? ""}</span>;
  return (
    <>
      {step.returnData?.varName && <span style={{ color: palette.codeLightBlue }}>::{step.returnData.varName} = </span>}
      {step.parts.map((p, i) => {
        const gap = i > 0 ? " " : "";
        if (p.type === "element" && p.content)
          return (
            <span key={i}>
              {gap}"
              <ElementName part={p} onRename={canRename && !canRename(p.content) ? undefined : onRename} />"
            </span>
          );
        const colour = palette[partColour(p) as keyof typeof palette] as string;
        const text = p.type === "action" ? (p.content ?? "") : `"${p.content ? p.content : (p.placeholder ?? p.type)}"`;
        return (
          <span key={i} style={{ color: colour }}>
            {gap}
            {text}
          </span>
        );
      })}
    </>
  );
}

export interface RecordedStepRowsProps {
  steps: readonly Step[];
  deleted: ReadonlySet<number>;
  onToggle?: (index: number) => void;
  onRename?: (reference: string, name: string) => string | undefined;
  /** Only new elements take a new name; the project's own keep theirs. */
  canRename?: (reference: string) => boolean;
  /** More buttons at the end of a row (the review's expand and constant toggles). */
  rowActions?: (step: Step, index: number) => ReactNode;
}

export function RecordedStepRows({ steps, deleted, onToggle, onRename, canRename, rowActions }: RecordedStepRowsProps) {
  const palette = useTheme();
  return (
    <div data-testid="recorded-steps" style={{ display: "flex", flexDirection: "column", gap: 2 }}>
      {steps.map((s, i) => (
        <div
          key={i}
          data-testid="recorded-step"
          data-deleted={deleted.has(i) ? "true" : undefined}
          style={{
            display: "flex",
            alignItems: "center",
            gap: 6,
            fontSize: 11,
            fontFamily: "monospace",
            padding: "2px 6px",
            borderRadius: 4,
            background: palette.neutralLighter,
            opacity: deleted.has(i) ? 0.45 : 1,
            textDecoration: deleted.has(i) ? "line-through" : undefined,
          }}
        >
          <span style={{ width: 22, color: palette.neutralSecondary, flexShrink: 0 }}>
            {s.index !== undefined ? s.index + 1 : ""}
          </span>
          <span
            data-testid="recorded-step-text"
            style={{ flex: 1, minWidth: 0, wordBreak: "break-all", whiteSpace: "pre-wrap" }}
            title={stepText(s)}
          >
            <StepLine step={s} onRename={deleted.has(i) ? undefined : onRename} canRename={canRename} />
          </span>
          {rowActions?.(s, i)}
          {onToggle && (
            <Button
              variant={ButtonVariant.icon2}
              tooltip={deleted.has(i) ? "Recover step" : "Delete step"}
              iconProps={{ name: deleted.has(i) ? "action-reset" : "action-delete", size: 12 }}
              onClick={() => onToggle(i)}
              dataTestId={deleted.has(i) ? "recorded-step-recover" : "recorded-step-delete"}
            />
          )}
        </div>
      ))}
    </div>
  );
}
