// "Add new page element": choose a page, pick the element in the browser or on the device (or
// fill the form by hand), and append it to the page file.
import { useContext, useEffect, useMemo, useState } from "react";
import { joinPath } from "../../core/fileSystem";
import type { FileEntry } from "../../core/fileTypes";
import { type PageElement, readPageFile, savePage } from "../../core/page";
import { FileWriteError, fileWriteErrorMessage } from "../../core/projectFs";
import { elementReference } from "../../core/recording/elements";
import type { RecordedEvent } from "../../core/recording/model";
import { mathRandom } from "../../core/recording/model";
import { pickRecordedElement } from "../../core/recording/saving";
import { Button, MessageBar, PagePicker, Spinner, Text } from "../../kit";
import { UserPreferenceContext, useProject, useProjectFs, useRecorder } from "../../workspace";
import { ElementFieldsForm } from "../../kit/ElementFieldsForm";
import { DialogFrame } from "../../kit/DialogFrame";
import MobileDeviceView from "./MobileDeviceView";
import RecordButton from "./RecordButton";
import { recordingEnv } from "./bridge";
import { sendMobileCommand } from "./session";

const EMPTY: PageElement = { name: "", locatorType: "", locator: "", elementType: "" };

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
  const rec = useRecorder();
  const pfs = useProjectFs();
  const project = useProject();
  useContext(UserPreferenceContext);
  const [page, setPage] = useState<FileEntry | undefined>();
  const [element, setElement] = useState<PageElement>(EMPTY);
  const [error, setError] = useState("");
  const [saving, setSaving] = useState(false);
  const [picking, setPicking] = useState(false);
  const mode = rec.recorderMode;
  const mobile = testType === "mobile";
  const running = mode !== undefined;
  const recorded = rec.recordedEvents.actions;
  const last = useMemo(
    () => [...((recorded ?? []) as RecordedEvent[])].reverse().find((a) => a.action === "click" && a.target),
    [recorded],
  );

  useEffect(() => {
    if (!last || !page || !pfs) return;
    void pickRecordedElement(
      { pfs, projectDir: project.path },
      { filePath: page.path, fileName: page.name },
      last,
      mathRandom,
    ).then((r) => {
      if (!r.success) return setError(r.error);
      setError("");
      const { unsaved: _u, ...picked } = r.data;
      setElement(picked);
    });
  }, [last, page, pfs, project.path]);

  const close = () => {
    if (running) rec.dismissRecorder();
    onDismiss();
  };
  const save = async () => {
    if (!pfs || !page) return;
    setSaving(true);
    const files = { pfs, projectDir: project.path };
    const read = await readPageFile(files, page);
    const failed = () => {
      setSaving(false);
      setError(fileWriteErrorMessage(FileWriteError.UNKNOWN, page.path).message);
    };
    if (!read.success) return failed();
    if (read.data.elements.some((e) => e.name === element.name)) {
      setSaving(false);
      return setError(`Element ${element.name} already exists in ${page.name}`);
    }
    read.data.elements.push(element);
    const written = await savePage(files, read.data, page);
    if (!written.success) return failed();
    const ref = elementReference(
      { fileName: page.name, filePath: page.path, metaData: {}, elements: [] },
      element.name,
      joinPath(project.path, "page"),
    );
    setSaving(false);
    if (running) rec.dismissRecorder();
    onElementAdded(ref);
  };
  const device = async (command: string, args?: Record<string, unknown>, failure = "Unable to connect to device!") => {
    const env = await recordingEnv();
    if (!env) return false;
    const sent = await sendMobileCommand(env, rec.mobileData.commandFile, command, args);
    if (!sent.success) setError(failure);
    return sent.success;
  };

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
