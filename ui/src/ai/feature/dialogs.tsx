// The small dialogs of the feature screens: questions, scope, test target, "You saved",
// feedback and the message prompt after a details save.
import { useEffect, useRef, useState } from "react";
import { type QuestionRow, answeredRows, minutesSaved, questionRows, scopeSuggestions } from "../../core/ai/generation";
import type { FeatureAnswer } from "../../core/feature/featureFile";
import { formatDurationShort } from "../../core/runner/panel";
import { Button, ButtonVariant, Icon, Link, Spinner, SpinnerSize, Text, TextInput, useTheme } from "../../kit";
import { DialogFrame } from "../../kit/DialogFrame";

export function QuestionsDialog({
  questions,
  answers,
  onAdd,
  onDismiss,
}: {
  questions: readonly string[];
  answers: readonly FeatureAnswer[];
  onAdd: (rows: FeatureAnswer[]) => void;
  onDismiss: () => void;
}) {
  const palette = useTheme();
  const [rows, setRows] = useState<QuestionRow[]>(() => questionRows(questions, answers));
  const first = useRef<HTMLTextAreaElement>(null);
  // After the dialog's own focus trap has placed the focus.
  useEffect(() => {
    const t = setTimeout(() => first.current?.focus(), 50);
    return () => clearTimeout(t);
  }, []);
  const set = (i: number, change: Partial<QuestionRow>) =>
    setRows((old) => old.map((r, k) => (k === i ? { ...r, ...change } : r)));
  return (
    <DialogFrame
      title="Answer these questions to generate more relavant test cases"
      onDismiss={onDismiss}
      width={720}
      testId="questions-dialog"
    >
      <div style={{ padding: "4px 18px 12px", overflowY: "auto", maxHeight: "60vh" }}>
        {rows.length === 0 && (
          <div style={{ padding: 24, textAlign: "center" }}>
            <Text codeVariant="codeGrey">No open gaps in the feature!</Text>
          </div>
        )}
        {rows.map((row, i) => (
          <div
            key={i}
            data-testid="question-row"
            style={{ padding: "10px 0", borderBottom: `1px solid ${palette.lineGrey}` }}
          >
            <div style={{ display: "flex", alignItems: "flex-start", gap: 8 }}>
              <Text
                variant="mediumSemiBold"
                style={{ flex: 1, textDecoration: row.ignore ? "line-through" : undefined }}
              >{`${i + 1}. ${row.question}`}</Text>
              <Link onClick={() => set(i, { ignore: !row.ignore })}>{row.ignore ? "Undo" : "Ignore"}</Link>
            </div>
            {!row.ignore && (
              <textarea
                ref={i === 0 ? first : undefined}
                aria-label={`Answer ${i + 1}`}
                value={row.answer}
                onChange={(e) => set(i, { answer: e.target.value })}
                placeholder="Type your answer"
                rows={2}
                style={{
                  marginTop: 6,
                  width: "100%",
                  boxSizing: "border-box",
                  resize: "vertical",
                  background: palette.inputBg,
                  color: "inherit",
                  border: `1px solid ${palette.lineGrey}`,
                  borderRadius: 6,
                  padding: 8,
                  font: "inherit",
                }}
              />
            )}
          </div>
        ))}
      </div>
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, padding: "8px 18px 16px" }}>
        <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onDismiss} />
        <Button
          text="Add"
          disabled={rows.length === 0}
          onClick={() => {
            onAdd(answeredRows(rows));
            onDismiss();
          }}
        />
      </div>
    </DialogFrame>
  );
}

export function ScopeDialog({
  scope,
  onDone,
  onDismiss,
}: {
  scope: readonly string[];
  onDone: (lines: string[]) => void;
  onDismiss: () => void;
}) {
  const palette = useTheme();
  const [lines, setLines] = useState<string[]>([...scope]);
  const [text, setText] = useState("");
  const add = (line: string) => {
    if (line.trim() === "") return;
    setLines((l) => [...l, line.trim()]);
    setText("");
  };
  return (
    <DialogFrame title="Define the scope of testing" onDismiss={onDismiss} width={600} testId="scope-dialog">
      <div style={{ padding: "4px 18px 8px", display: "flex", flexDirection: "column", gap: 10 }}>
        <div style={{ display: "flex", gap: 6, alignItems: "center" }}>
          <div style={{ flex: 1 }}>
            <TextInput
              value={text}
              onChange={setText}
              placeHolder="Type a scope line and press Enter"
              onKeyDown={(e) => {
                if (e.key === "Enter") add(text);
              }}
              autoFocus
            />
          </div>
          <Button
            variant={ButtonVariant.icon2}
            iconProps={{ name: "action-arrow-up" }}
            ariaLabel="Add scope line"
            tooltip="Add"
            onClick={() => add(text)}
          />
        </div>
        {lines.map((line, i) => (
          <div
            key={i}
            data-testid="scope-line"
            style={{
              display: "flex",
              alignItems: "center",
              gap: 8,
              padding: "6px 10px",
              borderRadius: 6,
              background: palette.inputBg,
            }}
          >
            <Text style={{ flex: 1 }}>{line}</Text>
            <Button
              variant={ButtonVariant.icon2}
              iconProps={{ name: "action-close", size: 12 }}
              ariaLabel={`Remove ${line}`}
              onClick={() => setLines((l) => l.filter((_, k) => k !== i))}
            />
          </div>
        ))}
        {scopeSuggestions(lines).length > 0 && (
          <div style={{ display: "flex", flexWrap: "wrap", gap: 6 }}>
            {scopeSuggestions(lines).map((s) => (
              <button
                key={s}
                type="button"
                onClick={() => add(s)}
                style={{
                  border: `1px solid ${palette.lineGrey}`,
                  borderRadius: 14,
                  padding: "4px 10px",
                  background: "transparent",
                  color: "inherit",
                  cursor: "pointer",
                  font: "inherit",
                  fontSize: 12,
                }}
              >
                {s}
              </button>
            ))}
          </div>
        )}
      </div>
      <div style={{ display: "flex", justifyContent: "flex-end", padding: "8px 18px 16px" }}>
        <Button
          text="Done"
          onClick={() => {
            onDone(lines);
            onDismiss();
          }}
        />
      </div>
    </DialogFrame>
  );
}

export function TargetDialog({
  target,
  onRecompute,
  onSave,
  onDismiss,
}: {
  target: number | string | undefined;
  /** Resolves once the estimate answered (a number) or failed. */
  onRecompute: () => Promise<void>;
  onSave: (n: number) => void;
  onDismiss: () => void;
}) {
  const [busy, setBusy] = useState(false);
  const [manual, setManual] = useState(false);
  const [value, setValue] = useState(target !== undefined ? String(target) : "");
  const has = target !== undefined && target !== "" && Number(target) !== 0;
  return (
    <DialogFrame title="Test Case Target" onDismiss={onDismiss} width={520} testId="target-dialog">
      <div style={{ padding: "4px 18px 12px", display: "flex", flexDirection: "column", gap: 10 }}>
        {has ? (
          <>
            <Text>
              The AI agent estimates the total number of tests using industry-average benchmarks for features of this
              size and scope.
            </Text>
            <Text codeVariant="codeGrey">
              You can recompute the estimate if there are changes in the feature details.
            </Text>
          </>
        ) : (
          <Text>
            You can set the target number of test cases for this feature. The AI agent will generate tests based on this
            number.
          </Text>
        )}
        <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
          <Button
            text={busy ? "Recomputing..." : "Recompute"}
            disabled={busy}
            onClick={() => {
              setBusy(true);
              void onRecompute().finally(() => setBusy(false));
            }}
          />
          {busy && <Spinner size={SpinnerSize.small} />}
          {!manual && <Link onClick={() => setManual(true)}>or update Manually</Link>}
        </div>
        {manual && (
          <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
            <Text>Enter test case target:</Text>
            <input
              type="number"
              min={1}
              max={400}
              step={1}
              aria-label="Test case target"
              value={value}
              onChange={(e) => setValue(e.target.value)}
              style={{ width: 90, padding: 4, font: "inherit" }}
            />
            <Button
              text="Save"
              onClick={() => {
                const n = Math.round(Number(value));
                onSave(Number.isFinite(n) ? Math.min(400, Math.max(0, n)) : 0);
                onDismiss();
              }}
            />
            <Button variant={ButtonVariant.secondary} text="Cancel" onClick={() => setManual(false)} />
          </div>
        )}
      </div>
    </DialogFrame>
  );
}

export function YouSavedDialog({
  tests,
  questions,
  durationMs,
  onDismiss,
}: {
  tests: number;
  questions: number;
  durationMs: number;
  onDismiss: () => void;
}) {
  const palette = useTheme();
  const card = (label: string, value: string, sub: string) => (
    <div
      style={{ flex: 1, padding: 12, borderRadius: 8, background: palette.inputBg, textAlign: "center" }}
      key={label}
    >
      <Text variant="small" codeVariant="codeGrey" block>
        {label}
      </Text>
      <Text variant="h2" block>
        {value}
      </Text>
      <Text variant="small" block>
        {sub}
      </Text>
    </div>
  );
  return (
    <DialogFrame title="Generation complete" onDismiss={onDismiss} width={480} testId="you-saved-dialog">
      <div style={{ padding: "4px 18px 8px", display: "flex", flexDirection: "column", gap: 12, alignItems: "center" }}>
        <Icon name="object-sparkles" size={32} color="themePrimary" />
        <Text variant="large">You saved</Text>
        <Text variant="h1">{`${minutesSaved(questions, tests, durationMs)} mins`}</Text>
        <div style={{ display: "flex", gap: 10, width: "100%" }}>
          {card("created", String(tests), "Test Cases")}
          {card("found", String(questions), "Feature Gaps")}
        </div>
        <Text codeVariant="codeGrey">{`Time taken by Kestrion AI is ${formatDurationShort(durationMs)}`}</Text>
      </div>
      <div style={{ display: "flex", justifyContent: "flex-end", padding: "8px 18px 16px" }}>
        <Button text="Dismiss" onClick={onDismiss} />
      </div>
    </DialogFrame>
  );
}

export function AiFeedbackDialog({
  like,
  onSend,
  onDismiss,
}: {
  like: boolean;
  /** Called once, with the typed text, on "Share Feedback" or on closing. */
  onSend: (message: string) => void;
  onDismiss: () => void;
}) {
  const [text, setText] = useState("");
  const sent = useRef(false);
  const send = () => {
    if (sent.current) return;
    sent.current = true;
    onSend(text.trim());
  };
  return (
    <DialogFrame
      title={like ? "What do you like about test case generation?" : "What could be improved in test case generation?"}
      onDismiss={() => {
        send();
        onDismiss();
      }}
      width={520}
      testId="feedback-dialog"
    >
      <div style={{ padding: "4px 18px 8px" }}>
        <TextInput value={text} onChange={setText} placeHolder="Type your feedback" multiline autoFocus />
      </div>
      <div style={{ display: "flex", justifyContent: "flex-end", padding: "8px 18px 16px" }}>
        <Button
          text="Share Feedback"
          onClick={() => {
            send();
            onDismiss();
          }}
        />
      </div>
    </DialogFrame>
  );
}

export function MessagePromptDialog({
  onSend,
  onSkip,
  onDismiss,
}: {
  onSend: (message: string) => void;
  onSkip: () => void;
  onDismiss: () => void;
}) {
  const [text, setText] = useState("");
  return (
    <DialogFrame title="Feature updated!" onDismiss={onDismiss} width={520} testId="message-prompt">
      <div style={{ padding: "4px 18px 8px", display: "flex", flexDirection: "column", gap: 10 }}>
        <Text>Enter your message to create tests for the updated feature.</Text>
        <div style={{ display: "flex", gap: 6, alignItems: "center" }}>
          <div style={{ flex: 1 }}>
            <TextInput
              value={text}
              onChange={setText}
              placeHolder="Type your message (e.g., create test cases)"
              autoFocus
              onKeyDown={(e) => {
                if (e.key === "Enter") onSend(text);
              }}
            />
          </div>
          <Button
            variant={ButtonVariant.icon2}
            iconProps={{ name: "action-arrow-up" }}
            ariaLabel="Send"
            onClick={() => onSend(text)}
          />
        </div>
        <div>
          <Text codeVariant="codeGrey">{"(do not create new tests)  "}</Text>
          <Link onClick={onSkip}>skip</Link>
        </div>
      </div>
    </DialogFrame>
  );
}
