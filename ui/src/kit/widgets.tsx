// Composite inputs of the kit built from the basic components.
import { useEffect, useMemo, useRef, useState } from "react";
import { type FileSystem, joinPath } from "../core/fileSystem";
import type { FileEntry } from "../core/fileTypes";
import { listPages, pageDisplayName } from "../core/page";
import { Browser } from "../core/fileTypes";
import { validateFileName } from "../core/names";
import { Button, Icon, Spinner, SpinnerSize, Text } from "./components";
import { Dropdown, TextInput } from "./inputs";
import { openVariable, pickVariable, splitVariables } from "./formatted";
import { badgeIcon, badgeLabel, descriptionError, keyCombination } from "./keys";
import { SuggestionList } from "./SuggestionList";
import type { Suggestion, SuggestionListType } from "./suggestions";
import { useTheme } from "./theme";
import { ButtonVariant, FontType } from "./tokens";
import { innerSize, outerPosition, setPosition, setSize, type Unit } from "../platform/windowService";

export function PlatformBadge({ item }: { item: string }) {
  return (
    <span style={{ display: "inline-flex", alignItems: "center", gap: 6 }}>
      <Icon name={badgeIcon(item)} size={14} />
      <Text variant="medium">{badgeLabel(item)}</Text>
    </span>
  );
}

const VALUE_TYPES = ["text", "number", "boolean", "url", "file"];
// The stored `DatabaseKind` texts of connection files.
const DB_TYPES = ["mysql", "postgresql", "neo4j", "oracle"];

export function ValueTypePicker({
  current,
  onDataTypeChange,
  isDBType,
  readOnly,
}: {
  current?: string;
  onDataTypeChange: (t: string) => void;
  isDBType?: boolean;
  readOnly?: boolean;
}) {
  const values = isDBType ? DB_TYPES : VALUE_TYPES;
  if (readOnly) return current ? <PlatformBadge item={current} /> : null;
  return (
    <Dropdown
      current={current}
      optionValues={values.map((v) => ({ key: v, text: badgeLabel(v) }))}
      onOptionChange={onDataTypeChange}
      onRenderOption={(o) => (o ? <PlatformBadge item={String(o.key)} /> : null)}
      onRenderTitle={(opts) => (opts && opts[0] ? <PlatformBadge item={String(opts[0].key)} /> : null)}
    />
  );
}

export function BrowserSelect({
  current,
  onBrowserChange,
  suggestions = Object.values(Browser),
}: {
  current?: string;
  onBrowserChange: (b: string) => void;
  suggestions?: string[];
}) {
  return (
    <Dropdown
      current={current}
      placeholder="Select browser"
      optionValues={suggestions.map((b) => ({ key: b, text: badgeLabel(b) }))}
      onOptionChange={onBrowserChange}
    />
  );
}

export function KeyCombinationInput({
  onSave,
  value,
  placeHolder = "Press any key / key combinations",
}: {
  onSave: (v: string) => void;
  value?: string;
  placeHolder?: string;
}) {
  const palette = useTheme();
  const [text, setText] = useState(value ?? "");
  const held = useRef(new Set<string>());
  return (
    <input
      readOnly
      value={text}
      placeholder={placeHolder}
      onKeyDown={(e) => {
        e.preventDefault();
        held.current.add(e.code);
        const combo = keyCombination(e);
        if (combo) setText(combo);
      }}
      onKeyUp={(e) => {
        held.current.delete(e.code);
        if (held.current.size === 0 && text) onSave(text);
      }}
      style={{
        background: palette.inputBg,
        border: "none",
        borderRadius: 4,
        height: 28,
        padding: "0 8px",
        color: palette.neutralPrimary,
        fontFamily: '"Courier Prime", "Courier New", Courier, monospace',
        outline: "none",
      }}
    />
  );
}

export function SuggestionInput({
  value,
  suggestions,
  suggestionType = "value",
  onItemPicked,
  createNew,
  placeholder,
}: {
  value?: string;
  suggestions: Suggestion[];
  suggestionType?: SuggestionListType;
  onItemPicked: (name: string | undefined) => void;
  createNew?: boolean;
  placeholder?: string;
}) {
  const [text, setText] = useState(value ?? "");
  const [open, setOpen] = useState(false);
  const [error, setError] = useState("");
  const id = useRef(`suggestion-input-${Math.random().toString(36).slice(2)}`).current;
  const takeTyped = (typed: string) => {
    if (!createNew || typed === "" || typed === value) return;
    const check = validateFileName(typed);
    if (check.valid) {
      setError("");
      onItemPicked(typed);
    } else setError(check.error || "Not valid name");
  };
  return (
    <div onFocus={() => setOpen(true)} onBlur={() => setOpen(false)}>
      <TextInput
        id={id}
        value={text}
        placeHolder={placeholder}
        error={error}
        onChange={(v) => {
          setText(v);
          // The list may have been dismissed by a scroll of the canvas around the input.
          setOpen(true);
        }}
        onBlur={takeTyped}
        commitOnEnter
        onKeyDown={(e) => {
          if (e.key === "Backspace" && text === value) {
            setText("");
            onItemPicked(undefined);
          }
        }}
      />
      {open && (
        <SuggestionList
          inputId={id}
          suggestions={suggestions}
          type={suggestionType}
          search={text === value ? "" : text}
          onSuggestionClick={(s) => {
            setText(s.label ?? s.name);
            setOpen(false);
            onItemPicked(s.name);
          }}
          onDismiss={() => setOpen(false)}
        />
      )}
    </div>
  );
}

/** Where `PagePicker` reads the project's pages. */
export interface PageSource {
  fs: FileSystem;
  projectDir: string;
}

/** Picks a page or component of the test type; pages not written yet come from `unsavedPages`. */
export function PagePicker({
  onPagePicked,
  label = "Choose Page / Compoment:",
  unsavedPages = [],
  testType = "web",
  source,
  current,
  exclude = [],
}: {
  onPagePicked: (page: FileEntry | undefined) => void;
  label?: string;
  unsavedPages?: FileEntry[];
  testType?: string;
  source: PageSource | undefined;
  /** The picked page's path. */
  current?: string;
  exclude?: string[];
}) {
  const [pages, setPages] = useState<FileEntry[] | undefined>(undefined);
  useEffect(() => {
    let live = true;
    if (!source) {
      setPages([]);
      return;
    }
    void listPages(source.fs, [source.projectDir, "page"], testType).then(
      (found) => live && setPages(found),
      () => live && setPages([]),
    );
    return () => {
      live = false;
    };
  }, [source, testType]);
  const all = useMemo(() => {
    const seen = new Set<string>();
    return [...(pages ?? []), ...unsavedPages].filter((p) => {
      if (seen.has(p.path) || exclude.includes(p.path)) return false;
      seen.add(p.path);
      return true;
    });
  }, [pages, unsavedPages, exclude]);
  const pageDir = source ? joinPath(source.projectDir, "page") : "";
  const suggestions: Suggestion[] = all.map((p) => ({
    name: p.path,
    label: pageDisplayName(p.path, pageDir),
    kind: "page",
  }));
  const shown = suggestions.find((p) => p.name === current);
  return (
    <div data-testid="page-picker" style={{ display: "flex", flexDirection: "column", gap: 4 }}>
      <Text variant="smallSemiBold">{label}</Text>
      {pages === undefined ? (
        <Spinner size={SpinnerSize.small} />
      ) : (
        <SuggestionInput
          value={shown ? (shown.label ?? shown.name) : undefined}
          suggestions={suggestions}
          suggestionType="page"
          onItemPicked={(path) => onPagePicked(path === undefined ? undefined : all.find((p) => p.path === path))}
          placeholder="Choose a page / component"
        />
      )}
    </div>
  );
}

export function ResolutionEditor({
  resolution,
  onUpdate,
  onRemove,
}: {
  resolution: { x: number; y: number };
  onUpdate: (r: { x: number; y: number }) => void;
  onRemove: () => void;
}) {
  const take = (key: "x" | "y") => (v: string) => {
    const n = Number(v);
    if (v.trim() !== "" && Number.isFinite(n)) onUpdate({ ...resolution, [key]: n });
  };
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
      <Text variant="small">X</Text>
      <TextInput defaultValue={String(resolution.x)} onBlur={take("x")} width={70} />
      <Text variant="small">×</Text>
      <TextInput defaultValue={String(resolution.y)} onBlur={take("y")} width={70} />
      <Button
        variant={ButtonVariant.icon2}
        tooltip="Remove resolution"
        iconProps={{ name: "action-delete" }}
        onClick={onRemove}
      />
    </div>
  );
}

export function DescriptionEditor({
  description,
  onSaveDescription,
  optional,
  keep,
}: {
  description: string;
  onSaveDescription: (text: string) => void;
  optional?: boolean;
  /** The text as the file will give it back, shown once saved. */
  keep?: (text: string) => string;
}) {
  const [text, setText] = useState(description);
  const [error, setError] = useState("");
  const save = (typed: string) => {
    const kept = keep ? keep(typed) : typed;
    const refused = descriptionError(kept);
    setError(refused ?? "");
    if (refused) return;
    if (kept !== typed) setText(kept);
    if (kept !== description) onSaveDescription(kept);
  };
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
      <Text variant="smallSemiBold">Summary:</Text>
      <TextInput
        value={text}
        fontType={FontType.normal}
        placeHolder={optional ? "Enter summary (optional)" : "Enter summary"}
        onChange={setText}
        onBlur={save}
        commitOnEnter
        error={error}
      />
    </div>
  );
}

export interface WindowGeometry {
  width: number;
  height: number;
  x: number;
  y: number;
}

export async function saveWindowGeometry(): Promise<WindowGeometry> {
  const [size, position] = await Promise.all([innerSize(), outerPosition()]);
  return { width: size.width, height: size.height, x: position.x, y: position.y };
}

export async function restoreWindowGeometry(geometry: WindowGeometry, unit: Unit = "Physical"): Promise<void> {
  await setSize({ width: geometry.width, height: geometry.height }, unit);
  await setPosition({ x: geometry.x, y: geometry.y }, unit);
}

export function FormattedTextInput({
  text,
  onUpdate,
  suggestions = [],
  startKey = "${",
  endKey = "}",
  readOnly,
  editOnly,
  validateContent,
  validationErrorMessage = "Not valid",
  checkContent,
  keep,
  showEmptyError,
  placeholder,
  autoFocus = true,
}: {
  text: string;
  onUpdate: (text: string) => void;
  suggestions?: Suggestion[];
  startKey?: string;
  endKey?: string;
  readOnly?: boolean;
  editOnly?: boolean;
  validateContent?: (text: string) => boolean;
  validationErrorMessage?: string;
  /** The reason the text cannot be stored, shown as the error; checked first. */
  checkContent?: (text: string) => string | undefined;
  /** The text as it will be kept, shown once it is handed over. */
  keep?: (text: string) => string;
  showEmptyError?: boolean;
  placeholder?: string;
  autoFocus?: boolean;
}) {
  const palette = useTheme();
  const [editing, setEditing] = useState(!!editOnly);
  const [value, setValue] = useState(text);
  const [error, setError] = useState("");
  const id = useRef(`formatted-${Math.random().toString(36).slice(2)}`).current;
  const typing = openVariable(value, startKey, endKey);
  const leave = (typed: string) => {
    const kept = keep ? keep(typed) : typed;
    const refused = checkContent?.(kept);
    if (refused) {
      setError(refused);
      return;
    }
    if (validateContent && !validateContent(kept)) {
      setError(validationErrorMessage);
      return;
    }
    setError("");
    if (!editOnly) setEditing(false);
    if (kept !== typed) setValue(kept);
    onUpdate(kept);
  };
  if (!editing || readOnly) {
    const pieces = splitVariables(text, startKey, endKey);
    return (
      <div
        role={readOnly ? undefined : "button"}
        tabIndex={readOnly ? undefined : 0}
        onClick={() => !readOnly && setEditing(true)}
        style={{
          minHeight: 28,
          display: "flex",
          alignItems: "center",
          padding: "0 6px",
          borderRadius: 4,
          background: palette.inputBg,
          border: showEmptyError && text === "" ? `1px solid ${palette.errorRed}` : "1px solid transparent",
          cursor: readOnly ? "default" : "text",
        }}
      >
        {text === "" ? (
          <Text fontType={FontType.code} codeVariant="codePlaceHolder">
            {placeholder ?? ""}
          </Text>
        ) : (
          pieces.map((p, i) => (
            <Text key={i} fontType={FontType.code} codeVariant={p.variable ? "codeOrange" : "codeNeutral"}>
              {p.text}
            </Text>
          ))
        )}
      </div>
    );
  }
  return (
    <div>
      <TextInput
        id={id}
        value={value}
        autoFocus={autoFocus}
        placeHolder={placeholder}
        onChange={setValue}
        onBlur={leave}
        commitOnEnter
        error={error}
      />
      {typing !== undefined && suggestions.length > 0 && (
        <SuggestionList
          inputId={id}
          suggestions={suggestions}
          type="value"
          search={typing}
          onSuggestionClick={(s) => setValue(pickVariable(value, s.name, startKey, endKey))}
        />
      )}
    </div>
  );
}
