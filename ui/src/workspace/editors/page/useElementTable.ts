// The element table's rows and their operations: the pending new row, the search, per-row
// errors, the open dialog, and the row actions that keep the snapshot entries in step.
import { useContext, useEffect, useMemo, useRef, useState } from "react";
import { copyElementSnapshots, deleteElementSnapshots, renameElementSnapshots } from "../../../core/autoheal";
import type { FileEntry } from "../../../core/fileTypes";
import type { PageElement } from "../../../core/page";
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
import { useVirtualRows } from "../../../kit/VirtualRows";
import { ClipboardContext, EMPTY_CLIPBOARD, FileErrorContext, HighlightContext, RecorderContext } from "../../contexts";
import { analytics } from "../../slots";
import type { ElementRowActions } from "./ElementRow";
import { usePageEditor } from "./pageServices";
import { shrinkForPicking } from "./picking";

export const VIRTUAL_ELEMENTS_THRESHOLD = 40;
/** The height of a one-line row (one variant, no error): long pages start from it, then rows are measured. */
const ROW_HEIGHT = 35;

export type ElementDialog =
  | { kind: "rename"; index: number }
  | { kind: "move"; index: number }
  | { kind: "delete"; index: number }
  | { kind: "pickProfile"; index: number };

export function useElementTable({
  elements,
  filePath,
  onSave,
  readOnlyMode,
  page,
  testType,
}: {
  elements: PageElement[];
  filePath: string;
  onSave: (elements: PageElement[], rename?: ElementRename) => void | Promise<unknown>;
  readOnlyMode?: boolean;
  page?: FileEntry;
  testType: string;
}) {
  const services = usePageEditor();
  const { setFileError } = useContext(FileErrorContext);
  const { highlight } = useContext(HighlightContext);
  const { clipboard, setClipboard } = useContext(ClipboardContext);
  const recorder = useContext(RecorderContext);
  const [search, setSearch] = useState("");
  /** A new row not saved yet: shown at `index` until its first commit. */
  const [pending, setPending] = useState<number | undefined>(undefined);
  const [rowErrors, setRowErrors] = useState<Record<number, string>>({});
  const [dialog, setDialog] = useState<ElementDialog | undefined>(undefined);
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

  return {
    services,
    clipboard,
    setSearch,
    rowErrors,
    dialog,
    setDialog,
    scrollRef,
    shown,
    newRow,
    rows,
    isVirtual,
    virtualizer,
    highlighted,
    commit,
    remove,
    pick,
    addAt,
    canPick,
    checkDuplicate,
    actions,
  };
}
