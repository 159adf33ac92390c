import { useState } from "react";
import { errorTextOf } from "../../core/commands";
import { serviceConfig } from "../../core/web/serviceConfig";
import { Button, ButtonVariant, MessageBar, Text, useTheme } from "../../kit";
import { openUrl } from "../../platform/opener";

export function architectureWarningText(systemArch: string, appArch: string): string {
  return systemArch === "arm64" && appArch === "x86_64"
    ? "You have installed Kestrion for Intel Mac, please remove this and install the Apple Silicon version to match your system architecture"
    : "You have installed Kestrion for Apple Silicon Mac, please remove this and install the Intel version to match your system architecture";
}

export function ArchitectureWarning({ systemArch, appArch }: { systemArch: string; appArch: string }) {
  const palette = useTheme();
  const [openError, setOpenError] = useState("");
  const url = serviceConfig().downloadPageUrl;
  // When no browser opens, the address is shown so it can be typed in by hand.
  const openDownloads = () =>
    openUrl(url).then(
      () => setOpenError(""),
      (e) => setOpenError(`${errorTextOf(e)}: ${url}`),
    );
  return (
    <div
      style={{
        height: "100vh",
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        gap: 20,
        background: palette.mainBg,
      }}
    >
      <div style={{ maxWidth: 600 }}>
        <MessageBar type="warning">{architectureWarningText(systemArch, appArch)}</MessageBar>
      </div>
      <Button variant={ButtonVariant.primary} text="Go to downloads page" onClick={() => void openDownloads()} />
      {openError && (
        <div data-testid="downloads-open-error">
          <Text variant="small" codeVariant="codeRed">
            {openError}
          </Text>
        </div>
      )}
    </div>
  );
}
