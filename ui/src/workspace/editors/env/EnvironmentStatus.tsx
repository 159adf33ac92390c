// "Status:" of an environment's site with its tooltip and "Refresh", and the app button with the
// outcome of its last run.
import { Button, ButtonVariant, Text, Tooltip, useTheme } from "../../../kit";
import type { AppCommand, EnvironmentApp } from "./useEnvironmentApp";

export function SiteStatusView({ app }: { app: EnvironmentApp }) {
  const palette = useTheme();
  const address = app.address || "default";
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
      <Text variant="small">Status:</Text>
      {app.status === "checking" ? (
        <span data-testid="environment-status">
          <Text variant="small">checking...</Text>
        </span>
      ) : (
        <Tooltip
          content={
            app.status === "up"
              ? `The SITE_URL (${address}) is reachable`
              : `The SITE_URL (${address}) is not reachable!`
          }
        >
          <span
            data-testid="environment-status"
            style={{ fontWeight: 600, fontSize: 12, color: app.status === "up" ? palette.codeGreen : palette.codeRed }}
          >
            {app.status === "up" ? "UP" : "DOWN"}
          </span>
        </Tooltip>
      )}
      <Button
        variant={ButtonVariant.icon}
        iconProps={{ name: "action-refresh", size: 14 }}
        tooltip="Refresh"
        ariaLabel="Refresh"
        disabled={app.running !== undefined}
        onClick={() => void app.refresh()}
      />
    </div>
  );
}

const BUSY: Record<AppCommand, string> = { "start-app": "Starting app...", "stop-app": "Stopping app..." };

/** Runs `command`; while it runs the button says what is going on. */
export function AppScriptButton({
  app,
  command,
  text,
  before,
}: {
  app: EnvironmentApp;
  command: AppCommand;
  text: string;
  before?: () => Promise<unknown>;
}) {
  return (
    <Button
      variant={ButtonVariant.secondary}
      text={app.running ? BUSY[app.running] : text}
      disabled={app.running !== undefined}
      onClick={() => void app.run(command, before)}
    />
  );
}

export function AppMessage({ app }: { app: EnvironmentApp }) {
  const palette = useTheme();
  if (!app.message) return null;
  return (
    <span data-testid="environment-app-message">
      <Text variant="small" style={{ color: app.message.type === "error" ? palette.codeRed : palette.codeYellow }}>
        {app.message.text}
      </Text>
    </span>
  );
}
