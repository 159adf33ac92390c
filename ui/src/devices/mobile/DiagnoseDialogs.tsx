// "Diagnose:" of the settings: the web libraries the system lacks and the mobile ports in use.
import { useEffect, useState } from "react";
import { checkMobilePorts, checkWebLibraries, freeMobilePorts } from "../../core/mobile/runner";
import { splitMobilePorts } from "../../core/mobile/vocabulary";
import { Button, ButtonVariant, CodeEditor, ConfirmDialog, MessageBar, Spinner, Text, useTheme } from "../../kit";
import { useMobileRunner } from "../runnerPort";
import { DialogFrame } from "../../kit/DialogFrame";

type Check<T> = { kind: "checking" } | { kind: "error"; text: string } | { kind: "ready"; value: T };

export function WebLibrariesDialog({ onDismiss }: { onDismiss: () => void }) {
  const runner = useMobileRunner();
  const palette = useTheme();
  const [state, setState] = useState<Check<string>>({ kind: "checking" });
  useEffect(() => {
    if (!runner) return;
    void checkWebLibraries(runner).then((r) =>
      setState(
        r.success
          ? { kind: "ready", value: r.data }
          : { kind: "error", text: r.error || "Error checking system libraries!" },
      ),
    );
  }, [runner]);
  return (
    <DialogFrame
      title="Web Automation Libraries Diagnosis:"
      onDismiss={onDismiss}
      width={640}
      testId="web-libraries-dialog"
    >
      <div style={{ padding: "4px 18px 16px", display: "flex", flexDirection: "column", gap: 10 }}>
        {state.kind === "checking" && <Spinner label="Analysing system libraries..." />}
        {state.kind === "error" && <MessageBar type="error">{state.text}</MessageBar>}
        {state.kind === "ready" && state.value === "" && (
          <MessageBar type="success">All set! All necessary libraries are present.</MessageBar>
        )}
        {state.kind === "ready" && state.value !== "" && (
          <>
            <Text variant="medium">
              Run the below command(s) in your Terminal / Command Prompt to setup all required system libraries for web
              app automation:
            </Text>
            <div
              data-testid="web-libraries-commands"
              style={{ height: 180, border: `1px solid ${palette.lineGrey}`, borderRadius: 6, overflow: "hidden" }}
            >
              <CodeEditor content={state.value} language="shell" readOnly />
            </div>
          </>
        )}
      </div>
    </DialogFrame>
  );
}

export function MobilePortsDialog({ onDismiss }: { onDismiss: () => void }) {
  const runner = useMobileRunner();
  const [state, setState] = useState<Check<number[]>>({ kind: "checking" });
  const [confirming, setConfirming] = useState(false);
  const [killing, setKilling] = useState(false);
  const [outcome, setOutcome] = useState<{ ok: boolean; text: string } | undefined>(undefined);
  const check = () => {
    if (!runner) return;
    setState({ kind: "checking" });
    void checkMobilePorts(runner).then((r) =>
      setState(
        r.success
          ? { kind: "ready", value: r.data }
          : { kind: "error", text: r.error || "Error checking ports for mobile automation!" },
      ),
    );
  };
  useEffect(check, [runner]);
  const kill = async () => {
    setConfirming(false);
    if (!runner) return;
    setKilling(true);
    const r = await freeMobilePorts(runner);
    setKilling(false);
    setOutcome(
      r.success
        ? { ok: true, text: "Killed the processes!" }
        : { ok: false, text: r.error || "Error killing the processes! Please try again." },
    );
    check();
  };
  const ports = state.kind === "ready" ? splitMobilePorts(state.value) : undefined;
  return (
    <DialogFrame title="Mobile Port Management:" onDismiss={onDismiss} width={560} testId="mobile-ports-dialog">
      <div style={{ padding: "4px 18px 16px", display: "flex", flexDirection: "column", gap: 10 }}>
        {state.kind === "checking" && <Spinner label="Checking free ports for mobile automation..." />}
        {state.kind === "error" && <MessageBar type="error">{state.text}</MessageBar>}
        {ports && (
          <>
            <div data-testid="free-ports">
              <Text variant="mediumSemiBold">Free ports: </Text>
              <Text variant="medium">
                {ports.free.length ? ports.free.join(", ") : "No free port for mobile app automation!"}
              </Text>
            </div>
            <div data-testid="busy-ports">
              <Text variant="mediumSemiBold">Busy ports: </Text>
              <Text variant="medium">
                {ports.busy.length ? ports.busy.join(", ") : "All ports for mobile app automation are free!"}
              </Text>
            </div>
            {ports.busy.length > 0 && (
              <div>
                <Button
                  variant={ButtonVariant.primary}
                  text="Kill Processes using the Ports"
                  disabled={killing}
                  onClick={() => setConfirming(true)}
                />
              </div>
            )}
          </>
        )}
        {killing && <Spinner label="Killing processes!" />}
        {outcome && <MessageBar type={outcome.ok ? "success" : "error"}>{outcome.text}</MessageBar>}
      </div>
      {confirming && (
        <ConfirmDialog
          message="Processes using ports will be killed!"
          action="Kill"
          isActionRed
          onCancel={() => setConfirming(false)}
          onConfirm={() => void kill()}
        />
      )}
    </DialogFrame>
  );
}

/** "Diagnose:" with the checks of the project's test types. */
export default function DiagnoseSection({ web, mobile }: { web: boolean; mobile: boolean }) {
  const [open, setOpen] = useState<"web" | "ports" | undefined>(undefined);
  if (!web && !mobile) return null;
  return (
    <div data-testid="diagnose" style={{ display: "flex", alignItems: "center", gap: 8 }}>
      <Text variant="mediumSemiBold">Diagnose:</Text>
      {web && (
        <Button variant={ButtonVariant.secondary} text="Diagnose Web test libraries" onClick={() => setOpen("web")} />
      )}
      {mobile && (
        <Button variant={ButtonVariant.secondary} text="Check Mobile ports" onClick={() => setOpen("ports")} />
      )}
      {open === "web" && <WebLibrariesDialog onDismiss={() => setOpen(undefined)} />}
      {open === "ports" && <MobilePortsDialog onDismiss={() => setOpen(undefined)} />}
    </div>
  );
}
