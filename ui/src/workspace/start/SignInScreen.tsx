import { useEffect, useState } from "react";
import { errorTextOf } from "../../core/commands";
import { WebAppPage, webAppUrlOf } from "../../core/web/serviceConfig";
import { Button, ButtonVariant, LOGO_URL, MessageBar, Text, useCommands, useTheme } from "../../kit";
import { openUrl } from "../../platform/opener";
import { useReloadVersion } from "../contexts";
import { analytics } from "../slots";

export function SignInScreen({ state, message }: { state: "logged_out" | "forbidden"; message: string }) {
  const palette = useTheme();
  const { setReloadVersion } = useReloadVersion();
  const commands = useCommands();
  const [startError, setStartError] = useState("");
  useEffect(() => analytics.trackPage("Login"), []);
  const logIn = () => {
    analytics.trackEvent("login_to_continue_clicked");
    setStartError("");
    void commands.call("authenticate").then((r) => {
      if (r.success) return;
      console.error("Sign-in could not start:", r.error);
      setStartError(`Sign-in could not start: ${r.error}`);
    });
  };
  const signUp = () => {
    setStartError("");
    openUrl(webAppUrlOf(WebAppPage.SIGN_UP)).catch((e) =>
      setStartError(`The browser could not be opened: ${errorTextOf(e)}`),
    );
  };
  return (
    <div
      data-testid="sign-in"
      style={{
        height: "100vh",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        background: palette.mainBg,
      }}
    >
      {/* Border, no drop shadow: a blurred shadow keeps about 15 MB of paint buffers alive while idle. */}
      <div
        style={{
          width: 420,
          padding: "44px 40px 40px",
          background: palette.explorerBg,
          border: `1px solid ${palette.lineGrey}`,
          borderRadius: 14,
          display: "flex",
          flexDirection: "column",
          alignItems: "center",
        }}
      >
        <img src={LOGO_URL} width={80} height={80} alt="Kestrion" draggable={false} />
        <div style={{ marginTop: 22, textAlign: "center" }}>
          <Text variant="h1" block>
            Kestrion - AI Powered Testing
          </Text>
        </div>
        <div style={{ marginTop: 8, marginBottom: 30 }}>
          <Text variant="medium" codeVariant="codeGrey">
            Sign in with your browser to continue.
          </Text>
        </div>
        {state === "forbidden" && (
          <div
            style={{ width: "100%", marginBottom: 20, display: "flex", alignItems: "center", gap: 6 }}
            data-testid="forbidden"
          >
            <div style={{ flex: 1 }}>
              <MessageBar type="severeWarning">{message}</MessageBar>
            </div>
            <Button
              variant={ButtonVariant.icon2}
              tooltip="Refresh"
              ariaLabel="Refresh"
              iconProps={{ name: "action-refresh" }}
              onClick={() => setReloadVersion((v) => v + 1)}
            />
          </div>
        )}
        {startError && (
          <div style={{ width: "100%", marginBottom: 16 }} data-testid="sign-in-error">
            <MessageBar type="error" onDismiss={() => setStartError("")}>
              {startError}
            </MessageBar>
          </div>
        )}
        <div style={{ display: "flex", flexDirection: "column", gap: 10, width: "100%" }}>
          <Button
            variant={ButtonVariant.primary}
            text="Log In"
            onClick={logIn}
            styles={{ root: { width: "100%", height: 38, borderRadius: 8 } }}
          />
          <Button
            variant={ButtonVariant.secondary}
            text="Sign Up"
            onClick={signUp}
            styles={{ root: { width: "100%", height: 38, borderRadius: 8 } }}
          />
        </div>
      </div>
    </div>
  );
}
