// The AI import of APIs from pasted documentation: the service splits the documents, converts each
// API, then groups them by target; each group becomes one API collection file. Every step is a
// progress entry; nothing here touches the screen or the files directly.
import { FileType, type FileEntry } from "../fileTypes";
import { joinPath, lastComponent } from "../fileSystem";
import { sanitizeFileName } from "../names";
import { NavigationModel } from "../project";
import type { AiAnswer } from "./socket";
import { AiSocketPath } from "./socket";
import { isRecord, errorMessage as failureText } from "../guards";

/** "userinteruption" is the stored spelling. */
export type ImportStatus = "null" | "processing" | "completed" | "error" | "userinteruption";
export type ImportEntryStatus = "processing" | "completed" | "error" | "report";
export interface ImportEntry {
  status: ImportEntryStatus;
  message: string;
  link?: string;
}

/** What `apiFromImport` of the API collections answers. */
export interface ImportedApi {
  api: { name: string };
  status: "success" | "error";
}
/** The collection writer's answer: the path actually written. */
export type CollectionWrite = { success: true; path: string } | { success: false; path?: string };

export interface ApiImportDeps {
  ask: (path: AiSocketPath, chunks: readonly unknown[]) => Promise<AiAnswer>;
  apiFromImport: (data: unknown) => ImportedApi;
  /** Writes `{apis}` with the unique-name rule ("_1", "_2"… before the extension). */
  writeApiCollection: (record: { apis: unknown[] }, file: FileEntry, makeUnique: boolean) => Promise<CollectionWrite>;
  uuid: () => string;
  now: () => number;
  /** The documentation page on creating APIs by hand. */
  apiDocsLink: string;
}

export interface ApiImportSink {
  setEntry: (key: string, entry: ImportEntry) => void;
  setStatus: (status: ImportStatus) => void;
  setFailedApis: (names: string[]) => void;
  clearInput: () => void;
  /** True once the user pressed "Stop Import". */
  stopped: () => boolean;
  /** The file tree reloads and the navigation bar collapses. */
  finished: () => void;
}

export interface ApiImportArgs {
  projectPath: string;
  input: unknown;
  projectId: string;
}

const answerMessage = (a: AiAnswer): string | undefined =>
  typeof a.message === "string" && a.message !== "" ? a.message : undefined;

/** The first directory of the project's API section. */
export function apiFolderOf(projectPath: string): string {
  const section = NavigationModel.API?.sections?.find((s) => s.directory);
  return joinPath(projectPath, section?.directory ?? "api");
}

const COLLECTION_EXT = ".api.vqmx";

/** The planned file of a group: its target as a safe name inside the API folder. */
export function groupFile(projectPath: string, target: string): FileEntry {
  const name = sanitizeFileName(target) + COLLECTION_EXT;
  return { name, path: joinPath(apiFolderOf(projectPath), name), type: FileType.APIS };
}

const stemOf = (path: string) => {
  const name = lastComponent(path);
  return name.endsWith(COLLECTION_EXT) ? name.slice(0, -COLLECTION_EXT.length) : name;
};

/** Runs the three phases; the outcome is in the entries and the status. */
export async function importApis(args: ApiImportArgs, sink: ApiImportSink, deps: ApiImportDeps): Promise<void> {
  const used = new Set<string>();
  // Two APIs may share a name; each still gets its own entry.
  const key = (k: string) => {
    let candidate = k;
    for (let i = 1; used.has(candidate); i++) candidate = `${k}-${i}`;
    used.add(candidate);
    return candidate;
  };
  const request = (data: Record<string, unknown>) => [{ ...data, request_id: deps.uuid(), project_id: args.projectId }];
  const failed: string[] = [];
  sink.setFailedApis([]);

  // Phase 1: the documentation split into one document per API.
  const initialKey = key(`api-initial-processing-${deps.now()}`);
  sink.setEntry(initialKey, { status: "processing", message: "Sending API documentation for initial processing..." });
  if (sink.stopped()) return;
  let documents: unknown[];
  try {
    const pending = deps.ask(AiSocketPath.API_PROCESSING, request({ api_docs: args.input }));
    sink.clearInput();
    const answer = await pending;
    if (sink.stopped()) return;
    if (answer.success !== true || answer.data === undefined || !Array.isArray(answer.data)) {
      const why = answerMessage(answer) ?? "Invalid data from AI.";
      sink.setEntry(initialKey, { status: "error", message: `Skipping import of apis due to ${why}` });
      sink.setStatus("error");
      return;
    }
    documents = answer.data;
  } catch (e) {
    if (sink.stopped()) return;
    sink.setEntry(initialKey, { status: "error", message: `Skipping import of apis due to ${failureText(e)}}` });
    sink.setStatus("error");
    return;
  }
  sink.setEntry(initialKey, {
    status: "completed",
    message: `Initial processing yielded ${documents.length} API definitions. Starting import...`,
  });

  // Phase 2: each document converted into an API record.
  const records: ImportedApi["api"][] = [];
  for (const doc of documents) {
    if (sink.stopped()) return;
    const name =
      isRecord(doc) && typeof doc.name === "string" && doc.name !== "" ? doc.name : `unknown-api-${deps.now()}`;
    const entryKey = key(`api-enhancement-${name}`);
    sink.setEntry(entryKey, { status: "processing", message: `Importing API: ${name}` });
    const skip = (why: string) => {
      failed.push(name);
      sink.setFailedApis([...failed]);
      sink.setEntry(entryKey, { status: "error", message: `Skipping import of ${name} due to ${why}` });
    };
    try {
      const answer = await deps.ask(AiSocketPath.API_IMPORT, request({ api_docs: doc }));
      if (sink.stopped()) return;
      if (answer.success !== true || answer.data === undefined || answer.data === null) {
        skip(answerMessage(answer) ?? "AI reported failure or no data.");
        continue;
      }
      const converted = deps.apiFromImport(answer.data);
      if (converted.status !== "success") {
        skip("conversion error");
        continue;
      }
      records.push(converted.api);
      sink.setEntry(entryKey, { status: "completed", message: `Imported API: ${name}` });
    } catch (e) {
      if (sink.stopped()) return;
      skip(failureText(e));
    }
  }
  sink.setEntry(key(`import-summary-${deps.now()}`), {
    status: "completed",
    message: `API Importing phase complete. Successfully processed ${records.length} of ${documents.length} APIs.`,
  });
  if (records.length === 0) {
    sink.setEntry(key(`api-processing-${deps.now()}`), {
      status: "error",
      message: "No APIs were successfully processed. Import halted.",
    });
    sink.setStatus("completed");
    return;
  }

  // Phase 3: the records grouped by target.
  if (sink.stopped()) return;
  const groupingKey = key(`api-grouping-${deps.now()}`);
  sink.setEntry(groupingKey, { status: "processing", message: "Grouping APIs..." });
  let groups: { target: string; apis: unknown }[] = [];
  try {
    const answer = await deps.ask(AiSocketPath.API_GROUPING, request({ api_docs: records }));
    if (sink.stopped()) return;
    if (answer.success !== true || answer.data === undefined || !Array.isArray(answer.data)) {
      const why = answerMessage(answer) ?? "Invalid grouping data from AI.";
      sink.setEntry(groupingKey, { status: "error", message: `Skipping import of apis due to ${why}` });
    } else {
      groups = answer.data
        .filter(isRecord)
        .map((g) => ({ target: typeof g.target === "string" ? g.target : String(g.target ?? ""), apis: g.apis }));
      sink.setEntry(groupingKey, {
        status: "completed",
        message: `API grouping complete. ${groups.length} groups formed.`,
      });
    }
  } catch (e) {
    if (sink.stopped()) return;
    sink.setEntry(groupingKey, { status: "error", message: `Skipping import of apis due to ${failureText(e)}}` });
  }
  if (groups.length === 0) {
    sink.setEntry(key(`group-none-${deps.now()}`), {
      status: "error",
      message: "APIs processed, but no groups formed. Test generation for groups skipped.",
    });
    sink.setStatus("completed");
    return;
  }

  // Each group becomes one collection file.
  let written = 0;
  for (const group of groups) {
    if (sink.stopped()) return;
    let target = group.target;
    const names = new Set(
      (Array.isArray(group.apis) ? group.apis : [])
        .filter(isRecord)
        .map((a) => a.api_name)
        .filter((n): n is string => typeof n === "string"),
    );
    const members = records.filter((r) => names.has(r.name));
    if (members.length === 0) {
      sink.setEntry(key(`group-${target}-${deps.now()}`), {
        status: "error",
        message: `Skipping api importing and test generation for ${target} as no associated APIs found`,
      });
      continue;
    }
    const planned = groupFile(args.projectPath, target);
    let result: CollectionWrite;
    try {
      result = await deps.writeApiCollection({ apis: members }, planned, true);
    } catch {
      result = { success: false };
    }
    if (result.success && result.path !== planned.path) {
      const newName = stemOf(result.path);
      sink.setEntry(key(`group-${target}-${deps.now()}`), {
        status: "report",
        message: `An API file with the same name already exists, created a new one with name: ${newName}`,
      });
      target = newName;
    }
    if (result.success) {
      written++;
      sink.setEntry(key(`api-file-${target}`), { status: "completed", message: `Created API file for ${target}` });
    } else {
      sink.setEntry(key(`api-file-${target}`), {
        status: "error",
        message: `Skipping api importing and test generation for ${target} due to error in writing API file`,
      });
    }
  }

  sink.setEntry(key(`import-final-summary-${deps.now()}`), {
    status: "completed",
    message: `Import process finished. Created ${written} API files.`,
  });
  if (failed.length > 0) {
    const list = failed.map((n, i) => `${i + 1}. ${n}`).join("\n");
    sink.setEntry(key(`failed-apis-report-${deps.now()}`), {
      status: "report",
      message: `The AI Bot skipped to process/import the following APIs:\n${list}\nPlease use the following document to manually add these API definitions.`,
      link: deps.apiDocsLink,
    });
  }
  sink.setStatus("completed");
  sink.finished();
}

/** "User interrupted the process": the entry the stop adds. */
export const interruptionEntry = (): ImportEntry => ({ status: "error", message: "User interrupted the process" });

/** Typed text: the parsed value when it is JSON, else the text as typed (which cannot be imported). */
export function readImportInput(text: string): { value: unknown; valid: boolean } {
  if (text.trim() === "") return { value: text, valid: false };
  try {
    return { value: JSON.parse(text), valid: true };
  } catch {
    return { value: text, valid: false };
  }
}

/**
 * Entries on their way to the screen, shown at most every `intervalMs`: a fast service answers
 * hundreds of APIs a second, and each shown change draws the dialog again. The first entry after
 * a quiet spell goes at once.
 */
export class EntryBatcher {
  private pending: Record<string, ImportEntry> | null = null;
  private timer: unknown;
  private lastShown = -Infinity;

  constructor(
    private readonly show: (entries: Record<string, ImportEntry>) => void,
    private readonly intervalMs: number,
    private readonly clock: {
      now: () => number;
      setTimer: (run: () => void, ms: number) => unknown;
      clearTimer: (timer: unknown) => void;
    },
  ) {}

  add(key: string, entry: ImportEntry): void {
    this.pending = { ...this.pending, [key]: entry };
    if (this.timer !== undefined) return;
    const wait = Math.max(0, this.lastShown + this.intervalMs - this.clock.now());
    this.timer = this.clock.setTimer(() => this.flush(), wait);
  }

  /** Shows what waits now. */
  flush(): void {
    const entries = this.take();
    this.lastShown = this.clock.now();
    if (entries) this.show(entries);
  }

  /** Hands over what waits without showing it (a stop or a new import). */
  take(): Record<string, ImportEntry> | null {
    if (this.timer !== undefined) this.clock.clearTimer(this.timer);
    this.timer = undefined;
    const entries = this.pending;
    this.pending = null;
    return entries;
  }
}
