// "Env down": the environment a run uses does not answer. Its status can be checked again, a local
// environment's app started, and the run goes ahead either way.
import { SpinnerSize } from "@fluentui/react";
import { useEffect, useRef, useState } from "react";
import { Button, ButtonVariant, Spinner, Text, Tooltip, useTheme } from "../kit";
import type { SiteStatus } from "../kit/siteCheck";
import { waitForSiteUrl } from "../kit/siteCheck";
import { DialogFrame } from "../kit/DialogFrame";
import type { EnvironmentCheck } from "./environmentApp";

export function EnvDownDialog({
  check,
  recheck,
  appPath,
  startApp,
  onRun,
  onDismiss,
  waitOptions,
}: {
  check: EnvironmentCheck;
  recheck: () => Promise<SiteStatus>;
  /** The stored application folder of the environment, if any. */
  appPath?: string;
  startApp: () => Promise<{ success: boolean; error?: string }>;
  onRun: () => void;
  onDismiss: () => void;
  waitOptions?: { tries?: number; delayMs?: number };
}) {
  const palette = useTheme();
  const [status, setStatus] = useState<SiteStatus>(check.status);
  const [checking, setChecking] = useState(false);
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState("");
  const alive = useRef(new AbortController());
  useEffect(() => {
    const controller = new AbortController();
    alive.current = controller;
    return () => controller.abort();
  }, []);

  const refresh = async () => {
    setChecking(true);
    const s = await recheck();
    if (alive.current.signal.aborted) return;
    setStatus(s);
    setChecking(false);
  };
  const start = async () => {
    setStarting(true);
    setError("");
    const r = await startApp();
    if (alive.current.signal.aborted) return;
    if (!r.success) setError(r.error ?? "The app could not be started.");
    else {
      setChecking(true);
      const s = await waitForSiteUrl(recheck, true, { ...waitOptions, signal: alive.current.signal });
      if (alive.current.signal.aborted) return;
      if (s) setStatus(s);
      setChecking(false);
    }
    setStarting(false);
  };

  const up = status.up;
  const address = status.address || "default";
  return (
    <DialogFrame title="Env down" onDismiss={onDismiss} width={480} testId="env-down-dialog">
      <div style={{ display: "flex", flexDirection: "column", gap: 12, padding: "4px 0" }}>
        <div data-testid="env-down-message" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
          {up ? (
            <>
              <Text variant="mediumSemiBold">
                {"Environment "}
                <b>{check.environment}</b>
                {" is back up!!"}
              </Text>
              <Text variant="medium">You can run test(s) now!</Text>
            </>
          ) : (
            <>
              <Text variant="mediumSemiBold">
                {"Environment "}
                <b>{check.environment}</b>
                {" is down!!"}
              </Text>
              <Text variant="medium" style={{ color: palette.neutralSecondary }}>
                {"(The SITE_URL "}
                {status.address}
                {" is not reachable)"}
              </Text>
            </>
          )}
        </div>
        {check.isLocal && (
          <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
            <Text variant="small">Status:</Text>
            {checking ? (
              <Spinner size={SpinnerSize.xSmall} label="checking..." labelPosition="right" />
            ) : (
              <Tooltip content={`The SITE_URL (${address}) is ${up ? "reachable" : "not reachable!"}`}>
                <span
                  data-testid="env-down-status"
                  style={{ fontWeight: 600, fontSize: 12, color: up ? palette.codeGreen : palette.codeRed }}
                >
                  {up ? "UP" : "DOWN"}
                </span>
              </Tooltip>
            )}
            <Button
              variant={ButtonVariant.icon}
              iconProps={{ name: "action-refresh", size: 14 }}
              tooltip="Refresh"
              ariaLabel="Refresh"
              disabled={checking}
              onClick={() => void refresh()}
            />
            {!up && appPath && (
              <Button
                variant={ButtonVariant.secondary}
                text="Start App"
                dataTestId="env-down-start-app"
                disabled={starting || checking}
                onClick={() => void start()}
              />
            )}
          </div>
        )}
        {error && (
          <Text variant="small" style={{ color: palette.codeRed }}>
            {error}
          </Text>
        )}
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onDismiss} />
          <Button text={up ? "Run" : "Ignore and Run"} dataTestId="env-down-run" disabled={starting} onClick={onRun} />
        </div>
      </div>
    </DialogFrame>
  );
}
