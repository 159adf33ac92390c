import { SpinnerSize } from "@fluentui/react";
import { Fragment } from "react";
import { LOGO_URL as logoUrl } from "./logo";
import { Button, MessageBar, Spinner } from "./components";
import { useTheme } from "./theme";
import { ButtonVariant } from "./tokens";

export interface LoadingScreenProps {
  message?: string;
  /** Plain text; "<br>" and line feeds break lines, nothing else is markup (texts of outside programs stay text). */
  error?: string;
  reloadLabel?: string;
  onReload?: () => void;
  height?: string | number;
  children?: React.ReactNode;
}

export function LineBreakText({ text }: { text: string }) {
  // Line feeds of joined program messages break lines too; nothing else is markup.
  const parts = text.split(/<br\s*\/?>|\n/i);
  return (
    <>
      {parts.map((p, i) => (
        <Fragment key={i}>
          {i > 0 && <br />}
          {p}
        </Fragment>
      ))}
    </>
  );
}

/** The product logo and, 50 below it, a large spinner with its message, or the error with a reload button. */
export function LoadingScreen({
  message,
  error,
  reloadLabel = "Refresh",
  onReload,
  height = "100vh",
  children,
}: LoadingScreenProps) {
  const palette = useTheme();
  return (
    <div
      data-testid="loading-screen"
      style={{
        height,
        width: "100%",
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        background: palette.mainBg,
      }}
    >
      <img src={logoUrl} width={100} height={100} alt="Kestrion" draggable={false} />
      <div
        style={{
          marginTop: 50,
          maxWidth: 800,
          padding: "0 24px",
          display: "flex",
          flexDirection: "column",
          alignItems: "center",
          gap: 16,
        }}
      >
        {error ? (
          <div style={{ display: "flex", alignItems: "center", gap: 8 }} data-testid="loading-error">
            <MessageBar type="error" noBg noBorder>
              <LineBreakText text={error} />
            </MessageBar>
            <Button
              variant={ButtonVariant.icon2}
              tooltip={reloadLabel}
              ariaLabel={reloadLabel}
              iconProps={{ name: "action-refresh", size: 16 }}
              onClick={onReload}
            />
          </div>
        ) : (
          <Spinner size={SpinnerSize.large} label={message ?? "Loading..."} />
        )}
        {children}
      </div>
    </div>
  );
}
