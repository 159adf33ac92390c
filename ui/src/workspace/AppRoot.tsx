import { ThemeProvider, createTheme, registerIcons } from "@fluentui/react";
import { useState } from "react";
import { LoadingScreen } from "./LoadingScreen";

// Icons are local SVG (no icon font from a CDN).
registerIcons({
  icons: {
    Refresh: (
      <svg viewBox="0 0 16 16" width="1em" height="1em" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round">
        <path d="M13.5 8a5.5 5.5 0 1 1-1.7-4" />
        <path d="M12.2 1.6v2.8H9.4" />
      </svg>
    ),
    ErrorBadge: (
      <svg viewBox="0 0 16 16" width="1em" height="1em" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round">
        <circle cx="8" cy="8" r="6.3" />
        <path d="M5.8 5.8l4.4 4.4M10.2 5.8l-4.4 4.4" />
      </svg>
    ),
  },
});

const lightTheme = createTheme({
  palette: {
    themePrimary: "#2563a8",
    themeLighterAlt: "#f4f8fc",
    themeLighter: "#d4e3f3",
    themeLight: "#b1cbe9",
    themeTertiary: "#6b9bd2",
    themeSecondary: "#3773b6",
    themeDarkAlt: "#215997",
    themeDark: "#1c4b80",
    themeDarker: "#14375e",
    neutralLighterAlt: "#f7f8fa",
  },
  defaultFontStyle: { fontFamily: '"Segoe UI", "Cantarell", "Noto Sans", "DejaVu Sans", sans-serif' },
});

export type SessionState = "loading" | "logged_in" | "logged_out" | "connect_error" | "forbidden";

/** The interface's root: shared providers and the choice of screen. */
export function AppRoot() {
  const [sessionState] = useState<SessionState>("loading");
  const [reloadVersion, setReloadVersion] = useState(1);
  return (
    <ThemeProvider theme={lightTheme} style={{ height: "100%" }} key={`qzp_app_${reloadVersion}`}>
      {sessionState === "loading" && <LoadingScreen onReload={() => setReloadVersion((v) => v + 1)} />}
    </ThemeProvider>
  );
}
