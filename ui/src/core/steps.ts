// The step model: part types, templates, parts and parsed steps.

export const StepPartType = {
  action: "action",
  custom_function: "custom_function",
  element: "element",
  variable: "variable",
  text: "text",
  json: "json",
  number: "number",
  boolean: "boolean",
  array: "array",
  url: "url",
  keyboard_keys: "keyboard_keys",
  comment: "comment",
  disabled_action: "disabled_action",
  disabled_function: "disabled_function",
  error: "error",
  api: "api",
  http_message: "http_message",
  network_log: "network_log",
  console_log: "console_log",
  comparator: "comparator",
  code_block: "code_block",
  db_query_function: "db_query_function",
  response_from_db: "response_from_db",
  locator: "locator",
  soft_assert: "soft_assert",
  email: "email",
} as const;
export type StepPartType = (typeof StepPartType)[keyof typeof StepPartType];
export const STEP_PART_TYPES: readonly StepPartType[] = Object.values(StepPartType);

export const StepKind = { action: "action", customFunction: "customFunction", code: "code" } as const;
export type StepKind = (typeof StepKind)[keyof typeof StepKind];

export const StepCategory = {
  web: "Web",
  mobile: "Mobile",
  page: "Page",
  mobilePage: "Mobile Page",
  custom: "Custom",
  api: "API",
  common: "Common",
  database: "Database",
  valiations: "Validations",
  library: "Library",
} as const;
export type StepCategory = (typeof StepCategory)[keyof typeof StepCategory];

export const TextComparator = {
  equals: "equals",
  not_equals: "not_equals",
  contians: "contains",
  equals_ignore_case: "equals_ignore_case",
  contians_ignore_case: "contains_ignore_case",
  regex_match: "regex_match",
  regex_not_match: "regex_not_match",
} as const;
export const NumberComparator = {
  equals: "==",
  not_equals: "!=",
  greater_than: ">",
  less_than: "<",
  greater_than_equals: ">=",
  less_than_equals: "<=",
} as const;
export const TEXT_COMPARATORS: readonly string[] = Object.values(TextComparator);
export const NUMBER_COMPARATORS: readonly string[] = Object.values(NumberComparator);

export const ReturnDataType = {
  element: "element",
  text: "text",
  json: "json",
  number: "number",
  boolean: "boolean",
  url: "url",
  http_message: "http_message",
  soft_assert: "soft_assert",
  email: "email",
  network_log: "network_log",
  console_log: "console_log",
  response_from_db: "response_from_db",
} as const;
export type ReturnDataType = (typeof ReturnDataType)[keyof typeof ReturnDataType];

export const CustomFunctionType = { COMMON: "Common", WEB: "Web" } as const;
export const AdvancedCategory = { WEB: "WEB", LIBRARY: "LIBRARY" } as const;
export type AdvancedCategory = (typeof AdvancedCategory)[keyof typeof AdvancedCategory];
export const ConsoleLogTypes: readonly string[] = ["log", "debug", "info", "error", "warning", "trace", "verbose"];
export const NetworkLogMethods: readonly string[] = ["GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"];

export interface StepPart {
  type: StepPartType | string;
  placeholder?: string;
  content?: string;
  readonly?: boolean;
  definedValues?: string[];
  optional?: boolean;
  defaultValue?: string;
  showLabel?: boolean;
  description?: string[];
  arrayType?: StepPartType;
  isCustomFunction?: boolean;
  customFnType?: string;
  customFunction?: Step;
  error?: string;
  metadata?: { arrayType?: string };
}

export interface ReturnData {
  type: string;
  placeHolder?: string;
  varName?: string;
}

export interface StepTemplate {
  key: string;
  name: string;
  parts: StepPart[];
  returnData?: ReturnData;
  category?: StepCategory | string;
  groups?: string[];
  validationStep?: boolean;
  defaultLabels?: string[];
  aiPrintOnly?: boolean;
  type?: StepKind;
  returnStep?: boolean;
}

export interface Step extends StepTemplate {
  index?: number;
  disabled?: boolean;
  error?: boolean;
  breakpoint?: boolean;
  // View state of the step list, never written to a file.
  /** The part to focus: the first one without content, -1 for none. */
  dirtyFieldIndex?: number;
  markAsDeleted?: boolean;
  extractedFnCall?: boolean;
}

export function returnStepTemplate(returnType: string): StepTemplate {
  return {
    key: "return",
    name: "return",
    parts: [
      { type: StepPartType.action, content: "return", readonly: true },
      { type: returnType, placeholder: "return data / variable" },
    ],
    returnStep: true,
  };
}

/** A deep copy of a part; cheaper than structuredClone on the reader's hot path. */
export function clonePart(part: StepPart): StepPart {
  const copy: StepPart = { ...part };
  if (part.definedValues) copy.definedValues = [...part.definedValues];
  if (part.description) copy.description = [...part.description];
  if (part.customFunction) copy.customFunction = cloneStep(part.customFunction);
  return copy;
}

/** A deep copy, so a parsed step never shares parts with its template. */
export function cloneStep<T extends StepTemplate>(step: T): T {
  const copy: T = { ...step, parts: step.parts.map(clonePart) };
  if (step.returnData) copy.returnData = { ...step.returnData };
  if (step.groups) copy.groups = [...step.groups];
  if (step.defaultLabels) copy.defaultLabels = [...step.defaultLabels];
  return copy;
}

export interface AdvancedParam {
  name: string;
  type: StepPartType;
  optional?: boolean;
  defaultValue?: string | number | boolean;
  definedValues?: string[];
  arrayType?: StepPartType;
  description?: string[];
}

export interface AdvancedTemplate {
  key: string;
  name: string;
  data: AdvancedParam[];
  returnType?: string;
  testTypes?: string[];
  category: AdvancedCategory;
  groups?: string[];
  summary: string;
  description: string[];
  helpLink?: string;
  blockData?: { name: string; label: string; dataType: string };
  preserveArgs?: boolean;
}
