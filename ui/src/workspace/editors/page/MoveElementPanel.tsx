// Moving an element to another page or component of the same test type.
import { useContext, useEffect, useMemo, useState } from "react";
import { type MoveMode, moveElement } from "../../../core/elementMove";
import type { FileEntry } from "../../../core/fileTypes";
import { type PageElement, readPageFile } from "../../../core/page";
import { moveClash } from "../../../core/pageElements";
import { FileWriteError } from "../../../core/projectFs";
import type { UsageFile } from "../../../core/usages";
import { Button, ButtonVariant, MessageBar, PagePicker, Spinner, Text } from "../../../kit";
import { FileErrorContext } from "../../contexts";
import { DialogFrame } from "../../../kit/DialogFrame";
import { splitUsages, usePageEditor } from "./pageServices";

type Usage =
  { kind: "checking" } | { kind: "failed"; error: string } | { kind: "ready"; others: UsageFile[]; own?: UsageFile };

export function MoveElementPanel({
  element,
  onMoved,
  onDismiss,
}: {
  element: PageElement;
  /** Called once the destination and every reference are written: the element leaves its page. */
  onMoved: () => void | Promise<void>;
  onDismiss: () => void;
}) {
  const services = usePageEditor();
  const { setFileError } = useContext(FileErrorContext);
  const [destination, setDestination] = useState<FileEntry | undefined>(undefined);
  const [destElements, setDestElements] = useState<PageElement[] | undefined>(undefined);
  const [usage, setUsage] = useState<Usage>({ kind: "checking" });
  const [clash, setClash] = useState<"name" | "locator" | undefined>(undefined);
  const [busy, setBusy] = useState(false);
  const display = services?.displayNameOf(element.name) ?? element.name;
  const source = useMemo(
    () => (services ? { fs: services.files.pfs.fs, projectDir: services.projectDir } : undefined),
    [services],
  );

  useEffect(() => {
    let live = true;
    if (!services) return;
    void services.findElementUsages(element.name).then((r) => {
      if (!live) return;
      if (!r.success) setUsage({ kind: "failed", error: r.error });
      else setUsage({ kind: "ready", ...splitUsages(r.data, services.file.path) });
    });
    return () => {
      live = false;
    };
  }, [element.name, services]);

  useEffect(() => {
    let live = true;
    setDestElements(undefined);
    setClash(undefined);
    if (!destination || !services) return;
    void readPageFile(services.files, destination).then(
      (r) => live && setDestElements(r.success ? r.data.elements : []),
    );
    return () => {
      live = false;
    };
  }, [destination, services]);

  const others = usage.kind === "ready" ? usage.others : [];
  const run = async (mode: MoveMode) => {
    if (!services || !destination) return;
    setBusy(true);
    const r = await moveElement(services.files, {
      sourcePath: services.file.path,
      element,
      destination,
      mode,
      usages: others,
    });
    setBusy(false);
    if (!r.success) {
      setFileError({ errorCode: FileWriteError.UNKNOWN, filePath: r.failedPaths.join(", ") });
      onDismiss();
      return;
    }
    await onMoved();
    onDismiss();
  };
  const start = () => {
    if (!destElements) return;
    const found = moveClash(element, destElements);
    if (found) setClash(found);
    else void run("move");
  };

  return (
    <DialogFrame title={`Move Element "${element.name}"`} onDismiss={onDismiss} width={640} testId="move-element-panel">
      <div style={{ display: "flex", flexDirection: "column", gap: 14 }}>
        <PagePicker
          label="Destination page / component"
          testType={services?.testType}
          source={source}
          exclude={services ? [services.file.path] : []}
          current={destination?.path}
          onPagePicked={(p) => setDestination(p)}
        />
        {usage.kind === "checking" && <Spinner label="Checking element usages..." labelPosition="right" />}
        {usage.kind === "failed" && <MessageBar type="error">{usage.error}</MessageBar>}
        {usage.kind === "ready" && (
          <div data-testid="move-usages" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
            {others.length > 0 && (
              <Text variant="medium" block>
                {`Usages of the element "${display}" is found in ${others.length} files and will be updated automatically on moving the element.`}
              </Text>
            )}
            {usage.own && (
              <MessageBar type="warning">
                {`Usages of the element "${display}" in the functions in this page file need to be updated or the functions need to be moved manually after moving the element.`}
              </MessageBar>
            )}
            {others.length === 0 && !usage.own && (
              <Text variant="medium">{`No usage of the element "${display}" is found`}</Text>
            )}
          </div>
        )}
        {clash && (
          <div data-testid="move-clash" style={{ display: "flex", flexDirection: "column", gap: 8 }}>
            <MessageBar type="severeWarning">
              {`Element with same ${clash} is already present in the target page!!`}
            </MessageBar>
            <div style={{ display: "flex", gap: 10 }}>
              <Button
                variant={ButtonVariant.secondary}
                text="Make a copy"
                disabled={busy}
                onClick={() => void run("copy")}
              />
              <Button
                variant={ButtonVariant.secondary}
                text="Merge with existing element"
                disabled={busy}
                onClick={() => void run("merge")}
              />
            </div>
          </div>
        )}
        <div style={{ display: "flex", justifyContent: "flex-end", alignItems: "center", gap: 10 }}>
          {busy && <Spinner label="Moving element..." labelPosition="right" />}
          <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onDismiss} />
          <Button
            variant={ButtonVariant.primary}
            text={others.length > 0 ? "Update Usages and Move Element" : "Move Element"}
            disabled={!destElements || usage.kind !== "ready" || busy || clash !== undefined}
            onClick={start}
          />
        </div>
      </div>
    </DialogFrame>
  );
}
