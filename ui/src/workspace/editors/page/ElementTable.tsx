// The elements of a page: search, header, rows (a virtual list for long pages) and footer; the
// row operations keep the snapshot entries in step with the elements.
import { useContext, useEffect, useMemo, useRef, useState } from "react";
import { copyElementSnapshots, deleteElementSnapshots, renameElementSnapshots } from "../../../core/autoheal";
import type { FileEntry } from "../../../core/fileTypes";
import { ElementFieldTable, type PageElement } from "../../../core/page";
import {
  type ElementRename,
  commitElement,
  duplicateElementError,
  elementFromClipboard,
  emptyElement,
  filterElements,
  pasteElement,
} from "../../../core/pageElements";
import { FileWriteError } from "../../../core/projectFs";
import { Button, ButtonVariant, SearchBox, Text, useTheme } from "../../../kit";
import { VirtualRows, useVirtualRows } from "../../../kit/VirtualRows";
import { ClipboardContext, EMPTY_CLIPBOARD, FileErrorContext, HighlightContext, RecorderContext } from "../../contexts";
import { analytics, slots } from "../../slots";
import { DeleteWithUsagesDialog, stepSlots } from "../testCase/steps";
import {
  ElementRow,
  type ElementRowActions,
  LINE,
  OPTIONS_WIDTH,
  TAIL_COLUMNS,
  columnStyle,
  leadColumns,
} from "./ElementRow";
import { MoveElementPanel } from "./MoveElementPanel";
import { usePageEditor } from "./pageServices";
import { RenameElementDialog } from "./RenameElementDialog";
import { shrinkForPicking } from "./picking";
import { rowControlColors } from "../../../kit/rowControls";

export const VIRTUAL_ELEMENTS_THRESHOLD = 40;
/** The height of a one-line row (one variant, no error): long pages start from it, then rows are measured. */
const ROW_HEIGHT = 35;
const BOTH_SYSTEMS = ["android", "ios"];

export interface ElementTableProps {
  elements: PageElement[];
  filePath: string;
  onSave: (elements: PageElement[], rename?: ElementRename) => void | Promise<unknown>;
  readOnlyMode?: boolean;
  hideHeader?: boolean;
  page?: FileEntry;
  availableOs?: string[];
  testType?: string;
}

type Dialog =
  | { kind: "rename"; index: number }
  | { kind: "move"; index: number }
  | { kind: "delete"; index: number }
  | { kind: "pickProfile"; index: number };

export function ElementTable({
  elements,
  filePath,
  onSave,
  readOnlyMode,
  hideHeader,
  page,
  availableOs = BOTH_SYSTEMS,
  testType = "web",
}: ElementTableProps) {
  const palette = useTheme();
  const services = usePageEditor();
  const { setFileError } = useContext(FileErrorContext);
  const { highlight } = useContext(HighlightContext);
  const { clipboard, setClipboard } = useContext(ClipboardContext);
  const recorder = useContext(RecorderContext);
  const [search, setSearch] = useState("");
  /** A new row not saved yet: shown at `index` until its first commit. */
  const [pending, setPending] = useState<number | undefined>(undefined);
  const [rowErrors, setRowErrors] = useState<Record<number, string>>({});
  const [dialog, setDialog] = useState<Dialog | undefined>(undefined);
  const scrollRef = useRef<HTMLDivElement>(null);

  const shown = useMemo(() => {
    if (pending !== undefined) {
      const next = [...elements];
      next.splice(Math.min(pending, elements.length), 0, emptyElement());
      return next;
    }
    return elements.length === 0 && !readOnlyMode ? [emptyElement()] : elements;
  }, [elements, pending, readOnlyMode]);
  const newRow = pending ?? (elements.length === 0 && !readOnlyMode ? 0 : undefined);
  const rows = useMemo(() => filterElements(shown, search), [shown, search]);
  const isVirtual = rows.length > VIRTUAL_ELEMENTS_THRESHOLD;
  const virtualizer = useVirtualRows({
    count: isVirtual ? rows.length : 0,
    scroller: scrollRef,
    rowHeight: (i) => {
      const el = shown[rows[i]];
      return el?.hasSecondary && el.secondary ? 2 * ROW_HEIGHT - 5 : ROW_HEIGHT;
    },
    overscan: 8,
    initialRect: { width: 1000, height: 600 },
  });

  const highlighted = highlight !== "" ? shown.findIndex((e) => e.name === highlight) : -1;
  useEffect(() => {
    if (highlighted < 0) return;
    const at = rows.indexOf(highlighted);
    if (at < 0) return;
    if (isVirtual) virtualizer.scrollToIndex(at, { align: "center" });
    else {
      const shownRows = scrollRef.current?.querySelectorAll("[data-testid=element-row]");
      shownRows?.[at]?.scrollIntoView?.({ block: "center", behavior: "smooth" });
    }
    // Scroll once per highlight.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [highlight]);

  const setRowError = (index: number, error: string | undefined) =>
    setRowErrors((e) => {
      const next = { ...e };
      if (error) next[index] = error;
      else delete next[index];
      return next;
    });

  const reportStore = (r: { success: boolean; path?: string }) => {
    if (!r.success) setFileError({ errorCode: FileWriteError.UNKNOWN, filePath: r.path });
  };

  const commit = async (edited: PageElement, index: number) => {
    const r = commitElement(shown, index, edited);
    if (!r.success) {
      setRowError(index, r.error);
      return;
    }
    setRowError(index, undefined);
    if (!r.data.changed) return;
    // Another row's commit leaves an unsaved new row out.
    const saved = r.data.elements.filter((_, i) => i === index || i !== newRow);
    if (r.data.rename && services) {
      reportStore(
        await renameElementSnapshots(services.files.pfs, filePath, r.data.rename.oldName, r.data.rename.newName),
      );
    }
    if (index === pending) setPending(undefined);
    await onSave(saved, r.data.rename);
  };

  const remove = async (index: number) => {
    const el = shown[index];
    if (index === newRow && el.name === "") {
      setPending(undefined);
      return;
    }
    if (services && el.name !== "") {
      const r = await deleteElementSnapshots(services.files.pfs, filePath, el.name);
      reportStore(r);
      if (!r.success) return;
    }
    setRowError(index, undefined);
    await onSave(shown.filter((_, i) => i !== index && i !== newRow));
  };

  const paste = async (at: number) => {
    if (clipboard.type !== "element") return;
    const el = elementFromClipboard(clipboard.data);
    if (!el) {
      setClipboard(EMPTY_CLIPBOARD);
      return;
    }
    const base = shown.filter((_, i) => i !== newRow || shown[i].name !== "");
    const r = pasteElement(base, el, at);
    if (services && clipboard.source && el.name !== "") {
      reportStore(
        await copyElementSnapshots(
          services.files.pfs,
          { pagePath: clipboard.source, name: el.name },
          { pagePath: filePath, name: r.name },
        ),
      );
    }
    await onSave(r.elements);
  };

  const addAt = (index?: number) => {
    setSearch("");
    setPending(index === undefined ? elements.length : Math.max(0, Math.min(index, elements.length)));
  };

  const canPick = !readOnlyMode && !!recorder.pickElement && !!page;
  const pick = async (index: number, mobile?: { os: string; profile?: unknown; app?: unknown }) => {
    if (!recorder.pickElement || !page) return;
    const el = shown[index];
    analytics.trackEvent("pick_element_clicked", { testType });
    if (testType !== "mobile") {
      try {
        recorder.setResetWindowProps(await shrinkForPicking());
      } catch {
        // A window that cannot be resized still picks.
      }
    }
    await recorder.pickElement({ page, element: el.name, testType, mobile });
  };

  const checkDuplicate = (index: number) => (name: string) =>
    shown.some((e, i) => i !== index && e.name === name)
      ? { duplicate: true, reason: duplicateElementError(name) }
      : { duplicate: false };

  // The rows' callbacks read the latest render through a ref, so they stay the same and a
  // commit renders only the rows that changed.
  const latest = useRef({ shown, commit, remove, paste, pick, addAt, setClipboard, testType, filePath });
  latest.current = { shown, commit, remove, paste, pick, addAt, setClipboard, testType, filePath };
  const actions = useMemo<ElementRowActions>(() => {
    const now = () => latest.current;
    return {
      commit: (e, i) => void now().commit(e, i),
      nameClick: (i) => (now().shown[i].name === "" ? undefined : setDialog({ kind: "rename", index: i })),
      pick: (i) => (now().testType === "mobile" ? setDialog({ kind: "pickProfile", index: i }) : void now().pick(i)),
      add: () => now().addAt(),
      addAbove: (i) => now().addAt(i),
      copy: (i) =>
        now().setClipboard({ type: "element", data: structuredClone(now().shown[i]), source: now().filePath }),
      paste: (i) => void now().paste(i + 1),
      move: (i) => now().shown[i].name !== "" && setDialog({ kind: "move", index: i }),
      remove: (i) => (now().shown[i].name === "" ? void now().remove(i) : setDialog({ kind: "delete", index: i })),
    };
  }, []);

  const row = (index: number) => {
    const el = shown[index];
    return (
      <ElementRow
        key={index === newRow ? `new-${index}` : `${index}-${el.name}`}
        element={el}
        rowIndex={index}
        testType={testType}
        allowedOs={availableOs}
        readOnly={readOnlyMode}
        edited={index === newRow}
        highlighted={index === highlighted}
        error={rowErrors[index]}
        canPick={canPick && el.name !== ""}
        canPaste={clipboard.type === "element"}
        actions={actions}
      />
    );
  };

  const header = (label: string, key: Parameters<typeof columnStyle>[0]) => (
    <div style={{ ...columnStyle(key), padding: "0 6px" }}>
      <Text variant="smallSemiBold">{label}</Text>
    </div>
  );

  const dialogEl = dialog ? shown[dialog.index] : undefined;
  return (
    <div
      data-testid="element-table"
      style={{ display: "flex", flexDirection: "column", gap: 8, ...rowControlColors(palette) }}
    >
      <div style={{ maxWidth: 360 }}>
        <SearchBox onTextChange={setSearch} />
      </div>
      {!hideHeader && (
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
      )}
      {isVirtual ? (
        <div
          ref={scrollRef}
          data-testid="virtual-element-list"
          style={{ height: "calc(100vh - 330px)", minHeight: 240, overflowY: "auto", contain: "strict" }}
        >
          <VirtualRows list={virtualizer} measured width="100%">
            {(item) => row(rows[item.index])}
          </VirtualRows>
        </div>
      ) : (
        <div ref={scrollRef}>{rows.map(row)}</div>
      )}
      {!readOnlyMode && (
        <div
          data-testid="element-table-footer"
          style={{ display: "flex", alignItems: "center", gap: 12, paddingBottom: 16 }}
        >
          <Button variant={ButtonVariant.action2} text="+ Add Element" onClick={() => addAt()} />
          {stepSlots.RecordButton({
            type: "element",
            recorderSource: { page: filePath },
            testType,
            mobileAppData: { os: availableOs },
          })}
        </div>
      )}
      {dialog?.kind === "rename" && dialogEl && (
        <RenameElementDialog
          name={dialogEl.name}
          checkDuplicate={checkDuplicate(dialog.index)}
          onDismiss={() => setDialog(undefined)}
          onRename={(name) => commit({ ...dialogEl, name }, dialog.index)}
        />
      )}
      {dialog?.kind === "move" && dialogEl && (
        <MoveElementPanel
          element={dialogEl}
          onDismiss={() => setDialog(undefined)}
          onMoved={async () => void (await onSave(shown.filter((_, i) => i !== dialog.index && i !== newRow)))}
        />
      )}
      {dialog?.kind === "delete" && dialogEl && (
        <DeleteWithUsagesDialog
          name={dialogEl.name}
          testType={testType}
          findUsages={() =>
            services
              ? services.findElementUsages(dialogEl.name)
              : Promise.resolve({ success: true as const, data: { displayName: "", searchText: "", files: [] } })
          }
          onDismiss={() => setDialog(undefined)}
          onDelete={() => {
            const index = dialog.index;
            setDialog(undefined);
            void remove(index);
          }}
        />
      )}
      {dialog?.kind === "pickProfile" && (
        <slots.ProfilePickerDialog
          title="Pick Element"
          allowedOs={availableOs}
          onDismiss={() => setDialog(undefined)}
          onPicked={(choice) => {
            const index = dialog.index;
            setDialog(undefined);
            void pick(index, choice);
          }}
        />
      )}
    </div>
  );
}
