// The dialogs a row of the element table opens: rename, move, delete and the mobile profile pick.
import type { PageElement } from "../../../core/page";
import { slots } from "../../slots";
import { DeleteWithUsagesDialog } from "../testCase/steps";
import { MoveElementPanel } from "./MoveElementPanel";
import { RenameElementDialog } from "./RenameElementDialog";
import type { useElementTable } from "./useElementTable";

export function ElementTableDialogs({
  table,
  onSave,
  availableOs,
  testType,
}: {
  table: ReturnType<typeof useElementTable>;
  onSave: (elements: PageElement[]) => void | Promise<unknown>;
  availableOs: string[];
  testType: string;
}) {
  const { dialog, setDialog, shown, newRow, services, checkDuplicate, commit, remove, pick } = table;
  const dialogEl = dialog ? shown[dialog.index] : undefined;
  return (
    <>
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
    </>
  );
}
