// The state of "Add new page element": the page, the element picked last in the recorder (or
// typed by hand), its save into the page file, and commands to the device while picking.
import { useContext, useEffect, useMemo, useState } from "react";
import { joinPath } from "../../core/fileSystem";
import type { FileEntry } from "../../core/fileTypes";
import { type PageElement, readPageFile, savePage } from "../../core/page";
import { FileWriteError, fileWriteErrorMessage } from "../../core/projectFs";
import { elementReference } from "../../core/recording/elements";
import type { RecordedEvent } from "../../core/recording/model";
import { mathRandom } from "../../core/recording/model";
import { pickRecordedElement } from "../../core/recording/saving";
import { UserPreferenceContext, useProject, useProjectFs, useRecorder } from "../../workspace";
import { recordingEnv } from "./bridge";
import { sendMobileCommand } from "./session";

const EMPTY: PageElement = { name: "", locatorType: "", locator: "", elementType: "" };

export function useAddRecordedElement(
  testType: string,
  onDismiss: () => void,
  onElementAdded: (reference: string) => void,
) {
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

  return {
    pfs,
    project,
    page,
    setPage,
    element,
    setElement,
    error,
    setError,
    saving,
    picking,
    setPicking,
    mode,
    mobile,
    running,
    last,
    close,
    save,
    device,
  };
}
