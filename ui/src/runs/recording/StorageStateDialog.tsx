// Saving or loading a browser storage state, or adding a cookie, through the recorder; the
// recorder's answer arrives as an event that settles `waitForEvent`.
import { useContext, useState } from "react";
import { readStorageState } from "../../core/recording/recorderIo";
import { Button, ButtonVariant, MessageBar, Spinner, Text, TextInput } from "../../kit";
import { UserPreferenceContext, useProject, useProjectFs, useRecorder } from "../../workspace";
import { DialogFrame } from "../../kit/DialogFrame";
import { writeRecorderCommand } from "./session";

const DONE = {
  add_cookie: "Cookie added",
  set_storage_state: "Storage state loaded",
  get_storage_state: "Saved storage state to file",
};

export default function StorageStateDialog({
  kind,
  target,
  onClose,
}: {
  kind: "save" | "load" | "cookie";
  target: string;
  onClose: () => void;
}) {
  const rec = useRecorder();
  const pfs = useProjectFs();
  const project = useProject();
  const { userPreference } = useContext(UserPreferenceContext);
  const [name, setName] = useState("");
  const [value, setValue] = useState("");
  const [url, setUrl] = useState("");
  const [error, setError] = useState("");
  const [sent, setSent] = useState<keyof typeof DONE | undefined>();
  const waiting = rec.waitForEvent;
  const status =
    sent && waiting.action === sent ? (waiting.status as { success: boolean; error?: string } | undefined) : undefined;

  const send = async () => {
    setError("");
    const environment = userPreference.environment || "default";
    let action: keyof typeof DONE;
    let payload: Record<string, unknown>;
    if (kind === "cookie") {
      action = "add_cookie";
      payload = { name: name.trim(), value: value.trim(), url: url.trim() };
    } else if (kind === "save") {
      action = "get_storage_state";
      payload = { returnData: { fileName: name.trim() } };
    } else {
      if (!pfs) return;
      const read = await readStorageState(pfs, project.path, environment, name.trim());
      if (!read.success) return setError(read.error);
      action = "set_storage_state";
      payload = { storageState: read.data, returnData: { fileName: name.trim() } };
    }
    rec.setWaitForEvent({ action, payload });
    setSent(action);
    const written = await writeRecorderCommand(rec.recorderChild, action, payload, target);
    if (!written.success) {
      setSent(undefined);
      setError(written.error);
    }
  };

  const title = kind === "cookie" ? "Add cookie" : kind === "save" ? "Save storage state" : "Load storage state";
  const ready = kind === "cookie" ? name.trim() !== "" && value.trim() !== "" : name.trim() !== "";
  return (
    <DialogFrame title={title} onDismiss={onClose} width={420} testId="storage-state-dialog">
      <div style={{ display: "flex", flexDirection: "column", gap: 8, padding: 16 }}>
        {sent && !status ? (
          <div style={{ display: "flex", gap: 8 }}>
            <Spinner />
            <Text>Loading...</Text>
          </div>
        ) : sent && status ? (
          <>
            <MessageBar type={status.success ? "success" : "error"}>
              <span data-testid="storage-state-status">
                {status.success ? DONE[sent] : status.error || "Something went wrong"}
              </span>
            </MessageBar>
            <Button text="Dismiss" onClick={onClose} />
          </>
        ) : (
          <>
            {error && <MessageBar type="error">{error}</MessageBar>}
            {kind === "cookie" ? (
              <>
                <Text variant="small">Cookie key:</Text>
                <TextInput value={name} onChange={setName} placeHolder="Enter cookie key" />
                <Text variant="small">Cookie value:</Text>
                <TextInput value={value} onChange={setValue} placeHolder="Enter cookie value" />
                <Text variant="small">URL(optional):</Text>
                <TextInput value={url} onChange={setUrl} placeHolder="Enter URL" />
              </>
            ) : (
              <>
                <Text variant="small">Cookie file name:</Text>
                <TextInput value={name} onChange={setName} placeHolder="Enter file name" />
              </>
            )}
            <div style={{ display: "flex", justifyContent: "flex-end", gap: 6 }}>
              <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onClose} />
              <Button
                text={kind === "cookie" ? "Add" : kind === "save" ? "Save" : "Load"}
                disabled={!ready}
                onClick={() => void send()}
                dataTestId="storage-state-send"
              />
            </div>
          </>
        )}
      </div>
    </DialogFrame>
  );
}
