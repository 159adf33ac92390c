import { type IPalette, type PartialTheme, ThemeProvider, createTheme } from "@fluentui/react";
import { type ReactNode, createContext, useContext, useMemo } from "react";
import type { Theme } from "../core/preferences";
import { UI_FONT } from "./tokens";

export interface CustomColors {
  navBg: string;
  explorerBg: string;
  mainBg: string;
  tooltipBg: string;
  inputBg: string;
  calloutBg: string;
  runButtonGreen: string;
  runButtonGreenHover: string;
  runButtonGreenActive: string;
  lineGrey: string;
  secondaryHover: string;
  errorRed: string;
  redDark: string;
  iconGrey: string;
  iconGrey2: string;
  iconActive: string;
  iconTcFile: string;
  iconPageFile: string;
  iconComponentFile: string;
  iconSuiteFile: string;
  iconRunProfileFile: string;
  iconTestDataFile: string;
  iconFeatureFile: string;
  iconAuth: string;
  codePlaceHolder: string;
  codeDisabled: string;
  codeNeutral: string;
  codeYellow: string;
  codeGrey: string;
  codeGreen: string;
  codeBlue: string;
  codeOrange: string;
  codeRed: string;
  codePurple: string;
  codeTurquoise: string;
  codeLightBlue: string;
  codePink: string;
  codeLimeGreen: string;
  messageBarRed: string;
  messageBarOrange: string;
  messageBarYellow: string;
  messageBarGreen: string;
  messageBarBlue: string;
  codeEditorBg: string;
  messageInputBg: string;
  aiChatBg: string;
}

export type KitPalette = IPalette & CustomColors;

const darkPalette: KitPalette = {
  themePrimary: "#1d8ee6",
  themeLighterAlt: "#01060a",
  themeLighter: "#051725",
  themeLight: "#092b45",
  themeTertiary: "#12558a",
  themeSecondary: "#1a7dca",
  themeDarkAlt: "#3398e8",
  themeDark: "#51a8eb",
  themeDarker: "#7dbff0",
  neutralLighterAlt: "#262626",
  neutralLighter: "#2f2f2f",
  neutralLight: "#3d3d3d",
  neutralQuaternaryAlt: "#464646",
  neutralQuaternary: "#4d4d4d",
  neutralTertiaryAlt: "#6b6b6b",
  neutralTertiary: "#c8c8c8",
  neutralSecondaryAlt: "#d0d0d0",
  neutralSecondary: "#d0d0d0",
  neutralPrimaryAlt: "#dadada",
  neutralPrimary: "#e6e6e6",
  neutralDark: "#f4f4f4",
  black: "#f8f8f8",
  white: "#1e1e1e",
  accent: "#1d8ee6",
  blackTranslucent40: "rgba(0,0,0,.4)",
  whiteTranslucent40: "rgba(30,30,30,.4)",
  yellowDark: "#d29200",
  yellow: "#ffb900",
  yellowLight: "#fff100",
  orange: "#d83b01",
  orangeLight: "#ea4300",
  orangeLighter: "#ff8c00",
  redDark: "#a4262c",
  red: "#e81123",
  magentaDark: "#5c005c",
  magenta: "#b4009e",
  magentaLight: "#e3008c",
  purpleDark: "#32145a",
  purple: "#5c2d91",
  purpleLight: "#b4a0ff",
  blueDark: "#002050",
  blueMid: "#00188f",
  blue: "#0078d4",
  blueLight: "#00bcf2",
  tealDark: "#004b50",
  teal: "#008272",
  tealLight: "#00b294",
  greenDark: "#004b1c",
  green: "#107c10",
  greenLight: "#bad80a",
  navBg: "#181818",
  explorerBg: "#1b1b1b",
  mainBg: "#1e1e1e",
  tooltipBg: "#3a3a3a",
  inputBg: "#2b2b2b",
  calloutBg: "#252526",
  runButtonGreen: "#1E8E3E",
  runButtonGreenHover: "#23a047",
  runButtonGreenActive: "#187a34",
  lineGrey: "#333333",
  secondaryHover: "#2c2c2c",
  errorRed: "#f1707b",
  iconGrey: "#9d9d9d",
  iconGrey2: "#6f6f6f",
  iconActive: "#e6e6e6",
  iconTcFile: "#4fa3f7",
  iconPageFile: "#e2a84b",
  iconComponentFile: "#c586c0",
  iconSuiteFile: "#4ec9b0",
  iconRunProfileFile: "#8fbf5a",
  iconTestDataFile: "#d7ba7d",
  iconFeatureFile: "#a78bfa",
  iconAuth: "#f0c674",
  codePlaceHolder: "#7a7a7a",
  codeDisabled: "#5a5a5a",
  codeNeutral: "#d4d4d4",
  codeYellow: "#dcdcaa",
  codeGrey: "#9d9d9d",
  codeGreen: "#6a9955",
  codeBlue: "#569cd6",
  codeOrange: "#ce9178",
  codeRed: "#f44747",
  codePurple: "#c586c0",
  codeTurquoise: "#4ec9b0",
  codeLightBlue: "#9cdcfe",
  codePink: "#e68fd1",
  codeLimeGreen: "#b5cea8",
  messageBarRed: "#442726",
  messageBarOrange: "#4a3220",
  messageBarYellow: "#433519",
  messageBarGreen: "#293f2c",
  messageBarBlue: "#1f3547",
  codeEditorBg: "#1a1a1a",
  messageInputBg: "#2a2a2a",
  aiChatBg: "#202124",
};

const lightPalette: KitPalette = {
  ...darkPalette,
  themePrimary: "#1672c4",
  themeLighterAlt: "#f3f8fc",
  themeLighter: "#d0e3f4",
  themeLight: "#a9cbec",
  themeTertiary: "#5e9dd9",
  themeSecondary: "#2781cb",
  themeDarkAlt: "#1467b0",
  themeDark: "#115795",
  themeDarker: "#0d406e",
  neutralLighterAlt: "#faf9f8",
  neutralLighter: "#f3f2f1",
  neutralLight: "#edebe9",
  neutralQuaternaryAlt: "#e1dfdd",
  neutralQuaternary: "#d0d0d0",
  neutralTertiaryAlt: "#c8c6c4",
  neutralTertiary: "#a19f9d",
  neutralSecondaryAlt: "#8a8886",
  neutralSecondary: "#605e5c",
  neutralPrimaryAlt: "#3b3a39",
  neutralPrimary: "#252423",
  neutralDark: "#201f1e",
  black: "#000000",
  white: "#ffffff",
  accent: "#1672c4",
  whiteTranslucent40: "rgba(255,255,255,.4)",
  navBg: "#eef0f3",
  explorerBg: "#f6f7f9",
  mainBg: "#ffffff",
  tooltipBg: "#2f2f2f",
  inputBg: "#f1f2f4",
  calloutBg: "#ffffff",
  lineGrey: "#e2e4e8",
  secondaryHover: "#eceef1",
  errorRed: "#c4314b",
  iconGrey: "#6b6f76",
  iconGrey2: "#9aa0a6",
  iconActive: "#1f2328",
  codePlaceHolder: "#8a8f98",
  codeDisabled: "#b0b4ba",
  codeNeutral: "#24292f",
  codeYellow: "#795e26",
  codeGrey: "#6e7781",
  codeGreen: "#116329",
  codeBlue: "#0550ae",
  codeOrange: "#a3551b",
  codeRed: "#cf222e",
  codePurple: "#8250df",
  codeTurquoise: "#0e7c86",
  codeLightBlue: "#0969da",
  codePink: "#bf3989",
  codeLimeGreen: "#4d7c0f",
  messageBarRed: "#fde7e9",
  messageBarOrange: "#fed9cc",
  messageBarYellow: "#fff4ce",
  messageBarGreen: "#dff6dd",
  messageBarBlue: "#e6f1fb",
  codeEditorBg: "#fbfbfc",
  messageInputBg: "#f5f6f8",
  aiChatBg: "#f7f7fb",
};

export const ThemePalettes: Readonly<Record<Theme, KitPalette>> = { dark: darkPalette, light: lightPalette };

function fluentTheme(mode: Theme): PartialTheme {
  return createTheme({
    palette: ThemePalettes[mode],
    isInverted: mode === "dark",
    defaultFontStyle: { fontFamily: UI_FONT },
    semanticColors: {
      bodyBackground: ThemePalettes[mode].mainBg,
      inputBackground: ThemePalettes[mode].inputBg,
      bodyText: ThemePalettes[mode].neutralPrimary,
    },
  });
}

const KitThemeContext = createContext<{ mode: Theme; palette: KitPalette }>({ mode: "dark", palette: darkPalette });

/** The current palette, custom keys included. */
export const useTheme = () => useContext(KitThemeContext).palette;
export const useThemeMode = () => useContext(KitThemeContext).mode;

export function KitThemeProvider({ mode, children }: { mode: Theme; children: ReactNode }) {
  const theme = useMemo(() => fluentTheme(mode), [mode]);
  const value = useMemo(() => ({ mode, palette: ThemePalettes[mode] }), [mode]);
  return (
    <KitThemeContext.Provider value={value}>
      <ThemeProvider
        theme={theme}
        applyTo="body"
        style={{ height: "100%", background: ThemePalettes[mode].mainBg, color: ThemePalettes[mode].neutralPrimary }}
      >
        {children}
      </ThemeProvider>
    </KitThemeContext.Provider>
  );
}
