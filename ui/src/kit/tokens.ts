// Design tokens of the widget set: fonts, text sizes, colour names and variants.

export const FontType = { normal: 0, caps: 1, code: 2, italic: 3 } as const;
export type FontType = (typeof FontType)[keyof typeof FontType];

export const CODE_FONT = '"Courier Prime", "Courier New", Courier, monospace';
export const UI_FONT = '"Inter", "Segoe UI", Cantarell, "Noto Sans", "DejaVu Sans", system-ui, sans-serif';

export const TextVariant = {
  small: { fontSize: 12, fontWeight: 400 },
  smallSemiBold: { fontSize: 12, fontWeight: 600 },
  smallBold: { fontSize: 12, fontWeight: 800 },
  medium: { fontSize: 14, fontWeight: 400, lineHeight: "20px" },
  mediumSemiBold: { fontSize: 14, fontWeight: 600 },
  mediumBold: { fontSize: 14, fontWeight: 800 },
  large: { fontSize: 16, fontWeight: 400 },
  largeSemilBold: { fontSize: 16, fontWeight: 600 },
  largeBold: { fontSize: 16, fontWeight: 800 },
  h3: { fontSize: 18, fontWeight: 800 },
  h2: { fontSize: 20, fontWeight: 800 },
  h1: { fontSize: 24, fontWeight: 900 },
} as const;
export type TextVariant = keyof typeof TextVariant;

export const CodeColor = {
  placeholder: "codePlaceHolder",
  disabled: "codeDisabled",
  neutral: "codeNeutral",
  yellow: "codeYellow",
  grey: "codeGrey",
  green: "codeGreen",
  blue: "codeBlue",
  orange: "codeOrange",
  red: "codeRed",
  purple: "codePurple",
  turquoise: "codeTurquoise",
  lightBlue: "codeLightBlue",
  pink: "codePink",
  limeGreen: "codeLimeGreen",
} as const;
export type CodeColor = (typeof CodeColor)[keyof typeof CodeColor];

export const IconColor = {
  grey: "iconGrey",
  grey2: "iconGrey2",
  active: "iconActive",
  primary: "themePrimary",
  red: "errorRed",
  tcFile: "iconTcFile",
  pageFile: "iconPageFile",
  featureFile: "iconFeatureFile",
  componentFile: "iconComponentFile",
  suiteFile: "iconSuiteFile",
  testDataFile: "iconTestDataFile",
  yellow: "codeYellow",
  orange: "codeOrange",
  green: "codeGreen",
  blue: "codeBlue",
  purple: "codePurple",
  disabled: "inputBg",
  turquoise: "codeTurquoise",
  codeRed: "codeRed",
  darkRed: "redDark",
} as const;
export type IconColor = (typeof IconColor)[keyof typeof IconColor];

export const ButtonVariant = { primary: 0, icon: 1, icon2: 2, secondary: 3, action: 4, action2: 5 } as const;
export type ButtonVariant = (typeof ButtonVariant)[keyof typeof ButtonVariant];

export const ValueType = { URL: "url", TEXT: "text", NUMBER: "number", BOOLEAN: "boolean", FILE: "file" } as const;

export const ColumnType = {
  number: { label: "Number", icon: "type-number", defaultValue: 0 },
  text: { label: "Text", icon: "type-text", defaultValue: "" },
  boolean: { label: "Boolean", icon: "type-boolean", defaultValue: false },
  url: { label: "Url", icon: "type-url", defaultValue: "" },
} as const;
export type ColumnType = keyof typeof ColumnType;
