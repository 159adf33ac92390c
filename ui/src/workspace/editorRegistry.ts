// Which editor shows a file of each kind. Editors register themselves (each wrapped in
// `lazyEditor` so its code loads on first use); the host looks the kind up here.
import { type ComponentType, createElement, useEffect, useState } from "react";
import { type FileEntry, FileType } from "../core/fileTypes";
import { MessageBar, Spinner, SpinnerSize } from "../kit";
import { type LoadedOnUse, loadedOnUse } from "../kit/loadedOnUse";

export interface EditorProps {
  file: FileEntry;
}
export type EditorComponent = ComponentType<EditorProps>;

export interface EditorRow {
  component: EditorComponent;
  /** Whiteboard and locator screen take no `file`. */
  noInput?: boolean;
}

/** The kinds that have an editor, with the name of the editor each one gets. */
export const EDITOR_NAMES: Readonly<Partial<Record<FileType, string>>> = {
  WEB_TEST_CASE: "TestCaseEditor",
  MOBILE_TEST_CASE: "TestCaseEditor",
  API_TEST_CASE: "TestCaseEditor",
  PAGE: "PageEditor",
  COMPONENT: "PageEditor",
  MOBILE_PAGE: "PageEditor",
  MOBILE_COMPONENT: "PageEditor",
  FEATURE: "FeatureEditor",
  APIS: "ApiCollectionEditor",
  FUNCTION: "CustomFunctionsEditor",
  TEST_SUITE: "SuiteEditor",
  RUN_PROFILE: "RunProfileEditor",
  CSV_DATA: "CsvDataEditor",
  TEST_DATA: "TestDataEditor",
  TEST_DATA_GROUP: "TestDataGroupEditor",
  ENVIRONMENT: "EnvironmentsEditor",
  WHITE_BOARD: "Whiteboard",
  MOBILE_APPS: "MobileAppsEditor",
  DEVICE_CLOUD: "DeviceCloudEditor",
  CONSTANTS: "ConstantsEditor",
  SECRETS: "SecretsEditor",
  URL_CONSTANTS: "UrlConstantsEditor",
  MANAGE_LOCATOR: "ManageLocatorsScreen",
  ENV_SCRIPT: "EnvScriptEditor",
  DATABASE: "DbConnectionEditor",
  DATABASE_QUERY: "DbQueryEditor",
  API_AUTH: "ApiAuthEditor",
  IMPORT_CONFIG: "JiraImportEditor",
  CSV_IMPORT_CONFIG: "CsvImportEditor",
  GIT_DIFF: "GitDiffView",
  HOOKS: "HooksEditor",
};

/** Entries that are not files of their own, so the host never asks whether they exist. */
export const EXISTS_EXEMPT: readonly FileType[] = [FileType.MANAGE_LOCATOR, FileType.GIT_DIFF, FileType.ENV_SCRIPT];
/** Kinds whose editors create their file on the first save: a missing one still opens. */
export const SELF_CREATING: readonly FileType[] = [
  FileType.WHITE_BOARD,
  FileType.URL_CONSTANTS,
  FileType.ENVIRONMENT,
  FileType.MOBILE_APPS,
  FileType.DEVICE_CLOUD,
];
/** Kinds shown edge to edge. */
export const UNPADDED: readonly FileType[] = [FileType.WHITE_BOARD, FileType.FEATURE];

/** How long a file may take before its spinner shows: a switch to a small file paints no spinner in between. */
export const SPINNER_DELAY_MS = 150;

export function EditorSpinner() {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const timer = setTimeout(() => setShown(true), SPINNER_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
  return createElement(
    "div",
    { "data-testid": "editor-spinner", style: { display: "flex", justifyContent: "center", padding: 32 } },
    shown && createElement(Spinner, { size: SpinnerSize.large }),
  );
}

export type LazyEditor = LoadedOnUse<EditorProps>;

/** An editor whose module loads on first use, or earlier through `preload`, under the editor spinner. */
export function lazyEditor(load: () => Promise<{ default: EditorComponent }>): LazyEditor {
  return loadedOnUse(load, {
    waiting: () => createElement(EditorSpinner),
    failed: (message) =>
      createElement(
        "div",
        { style: { padding: 8 } },
        createElement(MessageBar, {
          type: "error",
          noBg: true,
          children: `The editor could not be loaded: ${message}`,
        }),
      ),
  });
}

const rows = new Map<FileType, EditorRow>();

/**
 * Registers the editor of one or more kinds; a later registration of a kind replaces the
 * earlier one. Pass a `lazyEditor` so the editor's code stays out of the start chunk.
 */
export function registerEditor(
  types: FileType | readonly FileType[],
  component: EditorComponent,
  options: { noInput?: boolean } = {},
): void {
  for (const type of typeof types === "string" ? [types] : types)
    rows.set(type, { component, noInput: options.noInput });
}

export const editorRowOf = (type: FileType): EditorRow | undefined => rows.get(type);

/** Starts loading the editor module of a kind (a no-op for editors loaded with the start). */
export function preloadEditor(type: FileType): void {
  const component = rows.get(type)?.component as Partial<LazyEditor> | undefined;
  void component?.preload?.().catch(() => undefined);
}
export const hasEditor = (type: FileType): boolean => EDITOR_NAMES[type] !== undefined;

export type HostRoute =
  | { kind: "editor"; row: EditorRow }
  | { kind: "notLanded"; editorName: string }
  | { kind: "unsupported"; message: string };

/** What the host shows for a kind once its file is known to exist (or need not). */
export function routeOf(type: FileType): HostRoute {
  const name = EDITOR_NAMES[type];
  if (name === undefined) return { kind: "unsupported", message: `UnSupported file type : ${type}` };
  const row = rows.get(type);
  return row ? { kind: "editor", row } : { kind: "notLanded", editorName: name };
}
