// The elements of a page: search, header, rows (a virtual list for long pages) and footer; the
// row operations keep the snapshot entries in step with the elements.
import type { FileEntry } from "../../../core/fileTypes";
import type { PageElement } from "../../../core/page";
import type { ElementRename } from "../../../core/pageElements";
import { Button, ButtonVariant, SearchBox, useTheme } from "../../../kit";
import { VirtualRows } from "../../../kit/VirtualRows";
import { stepSlots } from "../testCase/steps";
import { ElementRow } from "./ElementRow";
import { ElementTableDialogs } from "./ElementTableDialogs";
import { ElementTableHeader } from "./ElementTableHeader";
import { rowControlColors } from "../../../kit/rowControls";
import { useElementTable } from "./useElementTable";

export { VIRTUAL_ELEMENTS_THRESHOLD } from "./useElementTable";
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
  const table = useElementTable({ elements, filePath, onSave, readOnlyMode, page, testType });
  const { clipboard, setSearch, rowErrors, scrollRef, shown, newRow, rows, isVirtual, virtualizer } = table;
  const { highlighted, addAt, canPick, actions } = table;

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

  return (
    <div
      data-testid="element-table"
      style={{ display: "flex", flexDirection: "column", gap: 8, ...rowControlColors(palette) }}
    >
      <div style={{ maxWidth: 360 }}>
        <SearchBox onTextChange={setSearch} />
      </div>
      {!hideHeader && <ElementTableHeader testType={testType} />}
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
      <ElementTableDialogs table={table} onSave={onSave} availableOs={availableOs} testType={testType} />
    </div>
  );
}
