// "Add new page element": choose a page, pick the element in the browser or on the device (or
// fill the form by hand), and append it to the page file.
import { Button, MessageBar, PagePicker, Spinner, Text } from "../../kit";
import { ElementFieldsForm } from "../../kit/ElementFieldsForm";
import { DialogFrame } from "../../kit/DialogFrame";
import MobileDeviceView from "./MobileDeviceView";
import RecordButton from "./RecordButton";
import { useAddRecordedElement } from "./useAddRecordedElement";

export interface AddRecordedElementDialogProps {
  open: boolean;
  testType: string;
  onDismiss: () => void;
  onElementAdded: (reference: string) => void;
  mobileAppData?: unknown;
}

export default function AddRecordedElementDialog({
  open,
  testType,
  onDismiss,
  onElementAdded,
  mobileAppData,
}: AddRecordedElementDialogProps) {
  const a = useAddRecordedElement(testType, onDismiss, onElementAdded);
  const { pfs, project, page, setPage, element, setElement, error, setError, saving, picking, setPicking } = a;
  const { mode, mobile, running, last, close, save, device } = a;

  if (!open) return null;
  const canSave = !!page && !!element.name && !!element.locatorType && !!element.locator && !saving;
  const showDevice = mobile && (mode === "inline_picking" || mode === "inline_loading");
  return (
    <DialogFrame
      title="Add new page element"
      onDismiss={close}
      width={showDevice ? "90vw" : 520}
      height={showDevice ? "85vh" : undefined}
      testId="add-recorded-element"
    >
      <div style={{ display: "flex", gap: 12, height: "100%", minHeight: 0 }}>
        <div style={{ display: "flex", flexDirection: "column", gap: 10, width: showDevice ? 420 : "100%" }}>
          {error && (
            <MessageBar type="error" onDismiss={() => setError("")}>
              {error}
            </MessageBar>
          )}
          {running ? (
            <Text variant="smallSemiBold">Page / Component: {page ? page.name : ""}</Text>
          ) : (
            <PagePicker
              source={pfs ? { fs: pfs.fs, projectDir: project.path } : undefined}
              testType={testType}
              current={page?.path}
              onPagePicked={setPage}
            />
          )}
          {!running && (
            <div
              style={{ display: "flex", alignItems: "center", gap: 8 }}
              title={page ? undefined : "Choose the page / component!"}
            >
              <RecordButton
                type="element"
                disabled={!page}
                recorderSource={{ page: page?.path }}
                inlinePickUrl="inline"
                testType={testType}
                mobileAppData={mobileAppData}
              />
              <Text variant="small">OR</Text>
            </div>
          )}
          {mode === "inline_loading" && (
            <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
              <Spinner />
              <Text>{mobile ? "Opening App..." : "Opening Browser..."}</Text>
            </div>
          )}
          {mode === "inline_picking" && (
            <Text variant="small">
              {last
                ? "Last clicked element will be selected. Save once the desired element is picked."
                : mobile
                  ? "Click on the desired element in the device view."
                  : "Open your URL in the opened browser and click on the desired element."}
            </Text>
          )}
          <ElementFieldsForm
            element={element}
            testType={testType}
            onValueUpdated={(field, value) => setElement((e) => ({ ...e, [field]: value }))}
          />
          <div style={{ display: "flex", justifyContent: "flex-end" }}>
            <Button
              text={saving ? "Saving..." : "Save"}
              disabled={!canSave}
              onClick={() => void save()}
              dataTestId="add-element-save"
            />
          </div>
        </div>
        {showDevice && (
          <div style={{ flex: 1, minWidth: 0 }}>
            <MobileDeviceView
              picking={picking}
              onPickingChange={setPicking}
              pending={undefined}
              onError={setError}
              device={device}
            />
          </div>
        )}
      </div>
    </DialogFrame>
  );
}
