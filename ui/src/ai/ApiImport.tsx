// The AI import of APIs: pasted Swagger or Postman documentation in, one API file per group out,
// with the progress of every step.
import { Modal } from "@fluentui/react";
import { memo, useContext, useEffect, useRef, useState } from "react";
import { useVirtualRows, virtualRowStyle } from "../kit/VirtualRows";
import { type ImportEntry, readImportInput } from "../core/ai/apiImport";
import {
  Button,
  ButtonVariant,
  Icon,
  InfoTooltip,
  Link,
  Spinner,
  Text,
  aiButtonStyle,
  SpinnerSize,
  stopButtonStyle,
  useIsDark,
  useTheme,
} from "../kit";
import { openUrl } from "../platform/opener";
import { ApiImportContext } from "../workspace";

type Section = "docs" | "progress";

function SectionHeader({
  title,
  open,
  disabled,
  onToggle,
  extra,
}: {
  title: string;
  open: boolean;
  disabled?: boolean;
  onToggle: () => void;
  extra?: React.ReactNode;
}) {
  const palette = useTheme();
  return (
    <div
      role="button"
      tabIndex={0}
      aria-expanded={open}
      aria-disabled={disabled}
      data-testid={`api-import-section-${title}`}
      onClick={() => !disabled && onToggle()}
      onKeyDown={(e) => e.key === "Enter" && !disabled && onToggle()}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 8,
        padding: "8px 4px",
        cursor: disabled ? "default" : "pointer",
        borderBottom: `1px solid ${palette.lineGrey}`,
        opacity: disabled ? 0.6 : 1,
      }}
    >
      <Icon name={open ? "ChevronDown" : "ChevronRight"} size={12} color="iconGrey" />
      <Text variant="mediumSemiBold">{title}</Text>
      {extra}
    </div>
  );
}

/** One entry; entries already shown keep their objects, so only new or changed ones draw again. */
const EntryRow = memo(function EntryRow({
  entry,
  index,
  start,
  measure,
  line,
}: {
  entry: ImportEntry;
  index: number;
  start: number;
  measure: (el: HTMLDivElement | null) => void;
  line: string;
}) {
  return (
    <div
      ref={measure}
      data-index={index}
      data-testid="api-import-entry"
      data-status={entry.status}
      style={{
        ...virtualRowStyle(start),
        display: "flex",
        gap: 10,
        alignItems: "flex-start",
        padding: "7px 8px",
        borderBottom: `1px solid ${line}`,
      }}
    >
      <div style={{ width: 18, paddingTop: 1, flexShrink: 0 }}>
        {entry.status === "processing" ? (
          <Spinner size={SpinnerSize.small} />
        ) : entry.status === "report" ? (
          <Icon name="Info" color="themePrimary" size={14} />
        ) : entry.status === "error" ? (
          <Icon name="ErrorBadge" color="red" size={14} />
        ) : (
          <Icon name="Completed" color="green" size={14} />
        )}
      </div>
      <div style={{ flex: 1, minWidth: 0, whiteSpace: "pre-wrap", wordBreak: "break-word" }}>
        <Text variant="small" codeVariant={entry.status === "error" ? "codeRed" : undefined}>
          {entry.message}
        </Text>
        {entry.link && (
          <div style={{ marginTop: 4 }}>
            <Link onClick={() => void openUrl(entry.link!).catch(() => undefined)}>Learn more</Link>
          </div>
        )}
      </div>
    </div>
  );
});

function ProgressList() {
  const palette = useTheme();
  const { history } = useContext(ApiImportContext);
  const entries = Object.entries(history);
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualRows({
    count: entries.length,
    scroller,
    rowHeight: 34,
    overscan: 8,
  });
  // The list follows the newest entry, as a log does, until the user scrolls up to read.
  const following = useRef(true);
  useEffect(() => {
    const el = scroller.current;
    if (following.current && el) el.scrollTop = el.scrollHeight;
  }, [entries.length]);
  if (entries.length === 0)
    return (
      <div style={{ padding: 24, textAlign: "center" }}>
        <Text variant="medium" codeVariant="codeGrey">
          No activity yet!
        </Text>
      </div>
    );
  return (
    <div
      ref={scroller}
      data-testid="api-import-progress"
      onScroll={(e) => {
        const el = e.currentTarget;
        following.current = el.scrollTop + el.clientHeight >= el.scrollHeight - 40;
      }}
      style={{ flex: 1, minHeight: 0, overflow: "auto" }}
    >
      <div style={{ height: virtual.getTotalSize(), position: "relative" }}>
        {virtual.getVirtualItems().map((row) => {
          const [key, entry] = entries[row.index];
          return (
            <EntryRow
              key={key}
              entry={entry}
              index={row.index}
              start={row.start}
              measure={virtual.measureElement}
              line={palette.lineGrey}
            />
          );
        })}
      </div>
    </div>
  );
}

function ApiImportTitle({ onClose }: { onClose: () => void }) {
  return (
    <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between", paddingBottom: 6 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <Icon name="object-sparkles" size={18} color="themePrimary" />
        <Text variant="h3">Import APIs with AI</Text>
      </div>
      <Button
        variant={ButtonVariant.icon2}
        ariaLabel="Close"
        tooltip="Close"
        iconProps={{ name: "action-close" }}
        onClick={onClose}
      />
    </div>
  );
}

function ApiDocsInput({
  text,
  valid,
  processing,
  onType,
}: {
  text: string;
  valid: boolean;
  processing: boolean;
  onType: (value: string) => void;
}) {
  const palette = useTheme();
  return (
    <div style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", padding: "10px 0" }}>
      <textarea
        data-testid="api-import-input"
        rows={25}
        value={text}
        disabled={processing}
        placeholder="Paste or write your API docs here..."
        spellCheck={false}
        onChange={(e) => onType(e.target.value)}
        style={{
          flex: 1,
          resize: "none",
          fontFamily: "var(--kit-code-font, monospace)",
          fontSize: 13,
          padding: 10,
          borderRadius: 6,
          color: palette.neutralPrimary,
          background: palette.mainBg,
          border: `1px solid ${text !== "" && !valid ? palette.red : palette.lineGrey}`,
          outline: "none",
        }}
      />
      {text.trim() !== "" && !valid && (
        <div style={{ paddingTop: 6 }}>
          <Text variant="small" codeVariant="codeRed">
            Please enter valid JSON data
          </Text>
        </div>
      )}
    </div>
  );
}

function ApiImportFooter({
  processing,
  hasEntries,
  canStart,
  onStop,
  onClose,
  onStart,
}: {
  processing: boolean;
  hasEntries: boolean;
  canStart: boolean;
  onStop: () => void;
  onClose: () => void;
  onStart: () => void;
}) {
  const palette = useTheme();
  const dark = useIsDark();
  return (
    <div style={{ display: "flex", alignItems: "center", justifyContent: "flex-end", gap: 12, paddingTop: 12 }}>
      {processing && (
        <div style={{ flex: 1 }}>
          <Text variant="small" codeVariant="codeGrey">
            NOTE: You may close this modal, but don&apos;t refresh or close Kestrion window.
          </Text>
        </div>
      )}
      {processing && <Button text="Stop Import" styles={stopButtonStyle(palette)} onClick={onStop} />}
      {!processing && hasEntries && <Button variant={ButtonVariant.secondary} text="Close" onClick={onClose} />}
      <Button
        text="Import APIs"
        dataTestId="api-import-start"
        disabled={!canStart}
        styles={aiButtonStyle(dark)}
        iconProps={{ name: "object-sparkles" }}
        onClick={onStart}
      />
    </div>
  );
}

export default function ApiImport({
  projectPath,
  projectId,
  onCollapseNav,
}: {
  projectPath: string;
  projectId: string;
  onCollapseNav: () => void;
}) {
  const palette = useTheme();
  const state = useContext(ApiImportContext);
  const { isModalOpen, setIsModalOpen, generationStatus, history, startImport, stopImport } = state;
  const [text, setText] = useState("");
  const [open, setOpen] = useState<Section>("docs");
  const processing = generationStatus === "processing";
  const input = readImportInput(text);
  const hasEntries = Object.keys(history).length > 0;

  useEffect(() => {
    if (processing) setOpen("progress");
  }, [processing]);
  useEffect(() => {
    if (generationStatus === "userinteruption") setOpen("docs");
  }, [generationStatus]);
  // Opened again after a finished import: the documentation is what the user came for.
  useEffect(() => {
    if (isModalOpen && !processing && Object.keys(history).length === 0) setOpen("docs");
    // Only the moment of opening matters here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isModalOpen]);

  if (!isModalOpen) return null;

  const onType = (value: string) => {
    const read = readImportInput(value);
    // A parsed value is shown pretty-printed; anything else stays as typed.
    setText(read.valid ? JSON.stringify(read.value, null, 2) : value);
  };
  const start = () => {
    if (!input.valid || processing) return;
    setOpen("progress");
    void startImport({
      projectPath,
      projectId,
      input: input.value,
      onClearInput: () => setText(""),
      onFinished: onCollapseNav,
    });
  };
  const closeIcon = () => {
    setIsModalOpen(false);
    if (generationStatus === "completed") onCollapseNav();
  };
  const close = () => {
    onCollapseNav();
    setText("");
    state.setHistory({});
    state.setGenerationStatus("null");
    state.setFailedAPIs([]);
    setOpen("docs");
    setIsModalOpen(false);
  };

  return (
    <Modal
      isOpen
      isBlocking
      onDismiss={closeIcon}
      styles={{
        main: {
          width: 1400,
          height: 800,
          maxWidth: "96vw",
          maxHeight: "94vh",
          borderRadius: 10,
          background: palette.calloutBg,
        },
        scrollableContent: { height: "100%", display: "flex", flexDirection: "column" },
      }}
    >
      <div
        data-testid="api-import"
        style={{
          display: "flex",
          flexDirection: "column",
          height: "100%",
          boxSizing: "border-box",
          padding: "12px 20px 16px",
        }}
      >
        <ApiImportTitle onClose={closeIcon} />

        <SectionHeader
          title="API Documentation"
          open={open === "docs"}
          disabled={processing}
          onToggle={() => setOpen(open === "docs" ? "progress" : "docs")}
          extra={<InfoTooltip messages={["Currently supported format Swagger and Postman Collections."]} />}
        />
        {open === "docs" && <ApiDocsInput text={text} valid={input.valid} processing={processing} onType={onType} />}

        <SectionHeader
          title="Progress"
          open={open === "progress"}
          onToggle={() => !processing && setOpen(open === "progress" ? "docs" : "progress")}
        />
        {open === "progress" && (
          <div style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", paddingTop: 4 }}>
            <ProgressList />
          </div>
        )}

        <ApiImportFooter
          processing={processing}
          hasEntries={hasEntries}
          canStart={input.valid && !processing}
          onStop={stopImport}
          onClose={close}
          onStart={start}
        />
      </div>
    </Modal>
  );
}
