// "Manage Locators": loads a run's locator-fix report (a file or pasted text) and opens the fixes.
import { useContext, useState } from "react";
import { type LocatorFixReport, NOT_JSON, loadLocatorFixReport, locatorFixBar, parseLocatorFixText, readError } from "../../../core/locatorFix";
import { open } from "../../../platform/dialog";
import { Button, ButtonVariant, CodeEditor, Link, MessageBar, Text } from "../../../kit";
import { ProjectFsContext, RunContext } from "../../contexts";
import { LocatorFixDialog } from "./LocatorFixDialog";

export default function ManageLocatorsScreen() {
  const pfs = useContext(ProjectFsContext);
  const run = useContext(RunContext);
  const [openedFile, setOpenedFile] = useState("");
  const [text, setText] = useState("");
  const [error, setError] = useState("");
  const bar = locatorFixBar(run.backupLocatorsUsed, run.fallbackLocatorsUsed);

  const take = (report: LocatorFixReport) => {
    setError("");
    run.setBackupLocatorsUsed(report.backupLocatorsUsed as unknown as Record<string, unknown>[]);
    run.setFallbackLocatorsUsed(report.fallbackLocatorsUsed as unknown as Record<string, unknown>[]);
    run.setOpenLocatorFixModal(true);
  };

  const openFile = async () => {
    let path: string | null;
    try {
      path = await open({
        title: "Choose the locatorfix.action.vqmx file",
        multiple: false,
        filters: [{ name: "Locator fix", extensions: ["vqmx"] }],
      });
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
      return;
    }
    if (!path) return;
    setOpenedFile(path);
    const read = pfs ? await pfs.readText(path) : undefined;
    if (!read?.success) return setError(readError(path));
    let value: unknown;
    try {
      value = JSON.parse(read.data);
    } catch {
      return setError(readError(path));
    }
    const r = loadLocatorFixReport(value);
    if (r.success) take(r.data);
    else setError(r.error);
  };

  const done = () => {
    const r = parseLocatorFixText(text);
    if (r.success) take(r.data);
    else setError(r.error === NOT_JSON ? NOT_JSON : r.error);
  };

  return (
    <div data-testid="manage-locators" style={{ display: "flex", flexDirection: "column", gap: 14, maxWidth: 900 }}>
      <Text variant="h2">Manage Locators</Text>
      {bar && (
        <div data-testid="locator-fix-bar">
          <MessageBar
            type={bar.done ? "success" : "severeWarning"}
            onDismiss={() => {
              run.setBackupLocatorsUsed([]);
              run.setFallbackLocatorsUsed([]);
              setOpenedFile("");
            }}
          >
            <span>
              {bar.text}{" "}
              <Link onClick={() => run.setOpenLocatorFixModal(true)} underline>
                Manage
              </Link>
            </span>
          </MessageBar>
        </div>
      )}
      <Text variant="medium">Open the locatorfix.action.vqmx file from your test reports</Text>
      <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
        <Button variant={ButtonVariant.primary} text="Open Element Heal file" onClick={() => void openFile()} />
        {openedFile && <Text variant="small">{`Opened file: ${openedFile}`}</Text>}
      </div>
      <Text variant="mediumSemiBold">OR</Text>
      <Text variant="medium">Copy the locatorfix.action.vqmx content and paste below</Text>
      <div data-testid="locator-fix-paste">
        <CodeEditor
          content={text}
          language="json"
          onUpdateContent={setText}
          onChange={(t) => setText(t)}
          placeHolder="{ }"
          styles={{ minHeight: 180 }}
        />
      </div>
      <div>
        <Button variant={ButtonVariant.primary} text="Done" onClick={done} />
      </div>
      {error && (
        <div data-testid="locator-fix-error">
          <MessageBar type="error">{error}</MessageBar>
        </div>
      )}
      {run.openLocatorFixModal && <LocatorFixDialog onDismiss={() => run.setOpenLocatorFixModal(false)} />}
    </div>
  );
}
