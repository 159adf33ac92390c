// Keeping the companion programs installed in the versions the web service names: the check at
// start, downloads through `download_file`, each program's setup run, the version files in
// `.dependencies`, and the rules of the status list. The outside (files, programs, downloads,
// the web service) comes in as parameters.
import {
  COMPANION_FILES,
  COMPANION_PROGRAMS,
  CompanionExtraFolders,
  CompanionProgram,
  companionExecutablePath,
  dependenciesDir,
  isCompanionProgram,
  programOfDownloadId,
} from "./companions";
import type { DownloadOs } from "./fileTypes";
import { type FileSystem, SEP, joinPath } from "./fileSystem";
import { type Result, fail, ok } from "./result";
import type { WebAnswer } from "./web/client";
import { isRecord } from "./guards";

export const InstallState = {
  CHECKING: "Checking",
  COMPLETED: "Installed",
  DOWNLOADING: "Downloading",
  INSTALLING: "Installing",
  DOWNLOAD_FAIL: "Download failed",
  INSTALL_FAIL: "Install failed",
  VERSION_CHECK_FAIL: "Unable to fetch stable version",
} as const;
export type InstallState = (typeof InstallState)[keyof typeof InstallState];

export const SetupIssue = { FIRST_SETUP: 0, UPDATE_VERSION: 3, ERROR_READING_VERSIONS: 4 } as const;
export type SetupIssue = (typeof SetupIssue)[keyof typeof SetupIssue];

export interface ExpectedVersion {
  dependency: CompanionProgram;
  /** Absent only for the agent, when the service names none. */
  version?: string;
}

export interface HistoryEntry {
  time: number;
  updated: CompanionProgram[];
  version: string;
}

export interface CompanionStatus {
  dependency: string;
  status: string;
  completed: boolean;
}

export interface SetupNotice {
  message?: string;
  error?: string;
}

export interface CompanionInstallResult {
  dependency: CompanionProgram;
  completed: boolean;
  downloadFailed?: boolean;
  hasError?: string[];
  version?: string;
}

export type CheckResult =
  | { success: true }
  | { success: false; error: typeof SetupIssue.ERROR_READING_VERSIONS }
  | { success: false; error: typeof SetupIssue.FIRST_SETUP; expectedVersions: ExpectedVersion[] }
  | {
      success: false;
      error: typeof SetupIssue.UPDATE_VERSION;
      dependencies: CompanionProgram[];
      expectedVersions: ExpectedVersion[];
    };

export const HISTORY_FILE = "history.json";
export const CURRENT_VERSION_FILE = "current-version.json";
/** The row that stands for all four when there is nothing to show per program. */
export const ALL_DEPENDENCIES = "Dependencies";

export const SetupMessage = {
  CHECKING: "Checking dependencies...",
  FIRST_SETUP: "Setting up dependencies...",
  UPDATE: "Updating dependencies...",
  VERSIONS_FAILED: "Error reading dependencies configuration! Check your internet connection and reload the app.",
  SETUP_ERRORS: "Error setting up dependencies:<br><br>",
  DOWNLOAD_FAILED: "Unable to download dependencies...",
  BLOCKED: "Error setting up dependencies. Kestrion executables are blocked by your system security...",
  GENERIC: "Error setting up dependencies. Please close and re-open the application!",
  SETUP_EXCEPTION: "An error occurred during setup.",
} as const;

/** How long a program may take to print its version: one that never answers must not hold the start. */
export const VERSION_PROBE_TIME_LIMIT_MS = 30_000;

export const MISSING_DEPENDENCIES_MARKER = "[[QZP-MISSING-DEPENDENCIES]]";
export const DEPENDENCY_FAIL_MARKER = "[[QZP-DEPENDENCY-FAIL]]";

// ---------------------------------------------------------------------------------------------
// Pure rules

// The version becomes a path segment of the download address: nothing that could change it.
const VERSION_TEXT = /^[A-Za-z0-9._+-]+$/;
const isSafeVersion = (v: string) => VERSION_TEXT.test(v) && !/^\.+$/.test(v);

/**
 * The four expected versions of a `/s3/dependency_version` reply, in walk order. Fails when the
 * runner, recorder or vector store has no usable version; the agent's may be absent.
 */
export function expectedVersionsFrom(reply: unknown): Result<ExpectedVersion[]> {
  if (!isRecord(reply)) return fail("no version reply");
  const out: ExpectedVersion[] = [];
  for (const program of COMPANION_PROGRAMS) {
    const member = reply[program];
    const version = isRecord(member) ? member.version : undefined;
    if (version === undefined || version === null || version === "") {
      if (program === CompanionProgram.KESTRION_AGENT) {
        out.push({ dependency: program });
        continue;
      }
      return fail(`no version for ${program}`);
    }
    if (typeof version !== "string" || !isSafeVersion(version)) return fail(`unusable version for ${program}`);
    out.push({ dependency: program, version });
  }
  return ok(out);
}

export type WebGet = (path: string, params: Record<string, string>) => Promise<WebAnswer>;

/** Asks the web service which versions belong to this application version. */
export async function fetchExpectedVersions(get: WebGet, appVersion: string): Promise<Result<ExpectedVersion[]>> {
  let answer: WebAnswer;
  try {
    answer = await get("/s3/dependency_version", { ide_version: appVersion });
  } catch {
    return fail("the version request failed");
  }
  if ("exception" in answer) return fail(answer.exception);
  if (answer.status < 200 || answer.status > 299) return fail(`status ${answer.status}`);
  return expectedVersionsFrom(answer.data);
}

/** store / os / program [/ version] / archive */
export function companionDownloadUrl(
  storeBase: string,
  os: DownloadOs,
  program: CompanionProgram,
  version: string | undefined,
): string {
  const parts = [storeBase.replace(/\/+$/, ""), os, program];
  if (version) parts.push(version);
  parts.push(COMPANION_FILES[program].archive);
  return parts.join("/");
}

/** The argument list that probes a program's version. */
export const versionProbeArgs = (program: CompanionProgram): string[] =>
  program === CompanionProgram.CLI || program === CompanionProgram.RECORDER ? ["version"] : ["--version"];

/** The version a probe printed; "error" when it printed none. */
export function parseVersionOutput(program: CompanionProgram, stdout: string): string {
  if (program === CompanionProgram.KESTRION_AGENT) {
    const lines = stdout.trim().split(/\r?\n/);
    const words = lines[lines.length - 1].trim().split(/\s+/);
    const last = words[words.length - 1];
    return last ? last : "error";
  }
  const version = stdout.split("\r").join("").split("\n").join("");
  return version === "" ? "error" : version;
}

/** The argument list of a program's setup run. */
export function setupArgs(program: CompanionProgram, appDataDir: string): string[] {
  switch (program) {
    case CompanionProgram.CLI:
      return [`--target=${appDataDir}${SEP}`, "setup"];
    case CompanionProgram.RECORDER:
      // The quotes belong to the argument: the recorder reads them itself.
      return [`"chromiumDir=${dependenciesDir(appDataDir)}"`, "setup"];
    default:
      return ["--version"];
  }
}

// Colour sequences (digits, and the ";" of combined ones) and the runner's own time stamp.
// eslint-disable-next-line no-control-regex -- the escape character starts every colour sequence
const COLOUR = /\x1b\[[0-9;]*m/g;
const STAMP = /\[\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}[+-]\d{2}:?\d{2}\]\]/;

/** The message of a marker line: colours, the marker and the first time stamp removed. */
export function markerMessage(line: string, marker: string): string {
  return line.replace(COLOUR, "").split(marker).join("").replace(STAMP, "").trim();
}

const linesOf = (text: string) => text.split(/\r?\n/);

/** Reads a finished setup run: missing-dependency lines win, then at most two failure lines, then the exit code. */
export function parseSetupOutput(run: { code: number | null; stdout: string; stderr: string }): {
  success: boolean;
  errors: string[];
} {
  const missing = linesOf(run.stdout)
    .filter((l) => l.includes(MISSING_DEPENDENCIES_MARKER))
    .map((l) => markerMessage(l, MISSING_DEPENDENCIES_MARKER));
  if (missing.length > 0) return { success: false, errors: missing };
  const failed = [...linesOf(run.stdout), ...linesOf(run.stderr)]
    .filter((l) => l.includes(DEPENDENCY_FAIL_MARKER))
    .slice(0, 2)
    .map((l) => markerMessage(l, DEPENDENCY_FAIL_MARKER));
  if (failed.length > 0) return { success: false, errors: failed };
  return { success: run.code === 0, errors: [] };
}

/** Replaces the status of the program's row, or appends a row for it. */
export function setRow(rows: readonly CompanionStatus[], dependency: string, status: string): CompanionStatus[] {
  if (rows.some((r) => r.dependency === dependency))
    return rows.map((r) => (r.dependency === dependency ? { ...r, status } : r));
  return [...rows, { dependency, status, completed: status === InstallState.COMPLETED }];
}

export const initialRows = (): CompanionStatus[] =>
  COMPANION_PROGRAMS.map((dependency) => ({ dependency, status: InstallState.CHECKING, completed: false }));

/** The error of the first install that did not complete, or none. */
export function setupErrorMessage(
  results: readonly CompanionInstallResult[],
  runnerFileExists: boolean,
): string | undefined {
  const first = results.find((r) => !r.completed);
  if (!first) return undefined;
  if (first.hasError && first.hasError.length > 0) return SetupMessage.SETUP_ERRORS + first.hasError.join("\n\n");
  if (first.downloadFailed) return SetupMessage.DOWNLOAD_FAILED;
  if (first.dependency === CompanionProgram.CLI && !runnerFileExists) return SetupMessage.BLOCKED;
  return SetupMessage.GENERIC;
}

/** What the status list shows of the downloads that run. */
export interface DownloadView {
  running: ReadonlySet<string>;
  percentages: Readonly<Record<string, number>>;
}

export const emptyDownloadView = (): DownloadView => ({ running: new Set(), percentages: {} });

export function applyDownloadStatus(view: DownloadView, payload: unknown): DownloadView {
  if (!isRecord(payload) || typeof payload.id !== "string") return view;
  const { id, status } = payload;
  if (status === "in-progress") {
    if (view.running.has(id)) return view;
    return { ...view, running: new Set([...view.running, id]) };
  }
  if (status === "completed" || status === "failed") {
    if (!view.running.has(id) && !(id in view.percentages)) return view;
    const running = new Set(view.running);
    running.delete(id);
    const percentages = { ...view.percentages };
    delete percentages[id];
    return { running, percentages };
  }
  return view;
}

export function applyDownloadProgress(view: DownloadView, payload: unknown): DownloadView {
  if (!isRecord(payload) || typeof payload.id !== "string" || typeof payload.percentage !== "number") return view;
  const { id, percentage } = payload;
  if (!view.running.has(id) || !percentage || !Number.isFinite(percentage)) return view;
  const rounded = Math.round(percentage * 100) / 100;
  const shown = view.percentages[id];
  if (shown !== undefined && rounded <= shown) return view;
  return { ...view, percentages: { ...view.percentages, [id]: rounded } };
}

/** The percentage a row shows while its program's download runs. */
export function rowPercentage(view: DownloadView, dependency: string): number | undefined {
  if (!isCompanionProgram(dependency)) return undefined;
  const id = COMPANION_FILES[dependency].downloadId;
  return view.running.has(id) ? view.percentages[id] : undefined;
}

export const rowStatusText = (row: CompanionStatus): string =>
  row.status || (row.completed ? InstallState.COMPLETED : InstallState.CHECKING);

export type RowIcon = "done" | "failed" | "busy";
const FAILED_STATES: readonly string[] = [
  InstallState.DOWNLOAD_FAIL,
  InstallState.INSTALL_FAIL,
  InstallState.VERSION_CHECK_FAIL,
];
export function rowIcon(row: CompanionStatus): RowIcon {
  const text = rowStatusText(row);
  if (text === InstallState.COMPLETED) return "done";
  return FAILED_STATES.includes(text) ? "failed" : "busy";
}

export { programOfDownloadId };

// ---------------------------------------------------------------------------------------------
// The installer over the outside

export interface ProgramRun {
  code: number | null;
  stdout: string;
  stderr: string;
}

/** Runs a program of `.dependencies` to its end; rejects when it cannot be started. */
export type ExecuteCompanion = (program: CompanionProgram, args: string[], cwd: string) => Promise<ProgramRun>;

export interface DownloadRequest {
  id: string;
  url: string;
  targetPath: string;
  sourceName: string;
  targetName: string;
}

/** `download_file`: true once the program is unpacked and in place. */
export type DownloadFile = (request: DownloadRequest) => Promise<boolean>;

export interface InstallerDeps {
  fs: FileSystem;
  appDataDir: string;
  execute: ExecuteCompanion;
  download: DownloadFile;
  fetchVersions: () => Promise<Result<ExpectedVersion[]>>;
  packageStoreUrl: string;
  downloadOs: DownloadOs;
  appVersion: string;
  now?: () => number;
  warn?: (message: string) => void;
  /** VERSION_PROBE_TIME_LIMIT_MS unless given. */
  probeTimeLimitMs?: number;
}

export type RowSetter = (dependency: CompanionProgram, status: InstallState) => void;

export class CompanionInstaller {
  // Four installs touch current-version.json at once: one read-modify-write at a time.
  private versionWrites: Promise<unknown> = Promise.resolve();

  constructor(private readonly deps: InstallerDeps) {}

  get dependenciesDir(): string {
    return dependenciesDir(this.deps.appDataDir);
  }

  private path(name: string): string {
    return joinPath(this.dependenciesDir, name);
  }

  executablePath(program: CompanionProgram): string {
    return companionExecutablePath(this.deps.appDataDir, program);
  }

  /** A run that only asks the program for its version; rejects once the time limit has passed. */
  private askVersion(program: CompanionProgram, args: string[]): Promise<ProgramRun> {
    const limit = this.deps.probeTimeLimitMs ?? VERSION_PROBE_TIME_LIMIT_MS;
    return new Promise<ProgramRun>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${program} did not print its version in ${limit} ms`)), limit);
      this.deps
        .execute(program, args, this.dependenciesDir)
        .then(resolve, reject)
        .finally(() => clearTimeout(timer));
    });
  }

  private async readJson(name: string): Promise<unknown> {
    const file = this.path(name);
    if (!(await this.deps.fs.exists(file))) return undefined;
    const text = await this.deps.fs.readTextFile(file);
    return text.trim() === "" ? undefined : JSON.parse(text);
  }

  /** The install runs so far; a missing, empty or unreadable file holds none. */
  async readHistory(): Promise<HistoryEntry[]> {
    try {
      const value = await this.readJson(HISTORY_FILE);
      return Array.isArray(value) ? (value as HistoryEntry[]) : [];
    } catch {
      return [];
    }
  }

  async readCurrentVersions(): Promise<Record<string, string>> {
    try {
      const value = await this.readJson(CURRENT_VERSION_FILE);
      return isRecord(value) ? (value as Record<string, string>) : {};
    } catch {
      return {};
    }
  }

  /** Applies a change to current-version.json after every earlier change has landed. */
  updateCurrentVersions(change: (versions: Record<string, string>) => Record<string, string>): Promise<void> {
    const next = this.versionWrites.then(async () => {
      const versions = change(await this.readCurrentVersions());
      await this.deps.fs.writeTextFile(this.path(CURRENT_VERSION_FILE), JSON.stringify(versions, null, 4));
    });
    this.versionWrites = next.catch(() => undefined);
    return next;
  }

  private async forgetVersion(program: CompanionProgram): Promise<void> {
    if (!(await this.deps.fs.exists(this.path(CURRENT_VERSION_FILE)))) return;
    await this.updateCurrentVersions((v) => {
      const rest = { ...v };
      delete rest[program];
      return rest;
    }).catch(() => undefined);
  }

  async probeInstalledVersion(program: CompanionProgram): Promise<string> {
    const cached = (await this.readCurrentVersions())[program];
    if (typeof cached === "string" && cached !== "") return cached;
    let run: ProgramRun;
    try {
      run = await this.askVersion(program, versionProbeArgs(program));
    } catch {
      return "error";
    }
    if (run.code !== 0) return "error";
    const version = parseVersionOutput(program, run.stdout);
    if (version === "error") return version;
    try {
      await this.updateCurrentVersions((v) => ({ ...v, [program]: version }));
    } catch (e) {
      (this.deps.warn ?? console.error)(`Error setting current version for ${program}: ${String(e)}`);
    }
    return version;
  }

  /** True when every program answers its version probe. */
  async companionsReady(): Promise<boolean> {
    const answers = await Promise.all(
      COMPANION_PROGRAMS.map(async (program) => {
        try {
          const run = await this.askVersion(program, [program === CompanionProgram.RECORDER ? "version" : "--version"]);
          return run.code === 0 && run.stdout.trim() !== "";
        } catch {
          return false;
        }
      }),
    );
    return answers.every(Boolean);
  }

  async checkCompanions(): Promise<CheckResult> {
    const expected = await this.deps.fetchVersions();
    if (!expected.success) return { success: false, error: SetupIssue.ERROR_READING_VERSIONS };
    const expectedVersions = expected.data;
    const { fs } = this.deps;
    if (!(await fs.exists(this.dependenciesDir)))
      return { success: false, error: SetupIssue.FIRST_SETUP, expectedVersions };
    if ((await this.readHistory()).length === 0) {
      await fs.removeDir(this.dependenciesDir).catch(() => undefined);
      return { success: false, error: SetupIssue.FIRST_SETUP, expectedVersions };
    }
    const outdated: CompanionProgram[] = [];
    for (const program of COMPANION_PROGRAMS) {
      const installed = (await fs.exists(this.executablePath(program)))
        ? await this.probeInstalledVersion(program)
        : "error";
      const want = expectedVersions.find((e) => e.dependency === program)?.version;
      // With no version named (the agent may have none), an answering program is current.
      if (installed === "error" || (want !== undefined && installed !== want)) outdated.push(program);
    }
    if (outdated.length > 0)
      return { success: false, error: SetupIssue.UPDATE_VERSION, dependencies: outdated, expectedVersions };
    return { success: true };
  }

  async downloadCompanion(
    os: DownloadOs,
    program: CompanionProgram,
    targetDir: string,
    version: string | undefined,
  ): Promise<boolean> {
    try {
      if (!(await this.deps.fs.exists(targetDir))) await this.deps.fs.mkdir(targetDir);
      const files = COMPANION_FILES[program];
      return (
        (await this.deps.download({
          id: files.downloadId,
          url: companionDownloadUrl(this.deps.packageStoreUrl, os, program, version),
          targetPath: targetDir,
          sourceName: files.sourceName,
          targetName: files.installedName,
        })) === true
      );
    } catch {
      return false;
    }
  }

  async runCompanionSetup(program: CompanionProgram): Promise<{ success: boolean; errors: string[] }> {
    try {
      if (!(await this.deps.fs.exists(this.dependenciesDir))) return { success: false, errors: [] };
      const args = setupArgs(program, this.deps.appDataDir);
      // Where the setup is only a version answer, it is bounded like one; a real setup does work.
      const run = args.includes("setup")
        ? await this.deps.execute(program, args, this.dependenciesDir)
        : await this.askVersion(program, args);
      return parseSetupOutput(run);
    } catch {
      return { success: false, errors: [SetupMessage.SETUP_EXCEPTION] };
    }
  }

  async installCompanion(
    program: CompanionProgram,
    setRowStatus: RowSetter,
    version: string | undefined,
  ): Promise<CompanionInstallResult> {
    const { fs } = this.deps;
    // A program on its way out must not answer for the one that replaces it.
    await this.forgetVersion(program);
    const file = this.executablePath(program);
    if (await fs.exists(file)) await fs.remove(file).catch(() => undefined);
    for (const folder of CompanionExtraFolders[program]) {
      const dir = this.path(folder);
      if (await fs.exists(dir)) await fs.removeDir(dir).catch(() => undefined);
    }
    setRowStatus(program, InstallState.DOWNLOADING);
    if (!(await this.downloadCompanion(this.deps.downloadOs, program, this.dependenciesDir, version))) {
      setRowStatus(program, InstallState.DOWNLOAD_FAIL);
      return { dependency: program, completed: false, downloadFailed: true, version };
    }
    setRowStatus(program, InstallState.INSTALLING);
    const setup = await this.runCompanionSetup(program);
    // The row says Installed once nothing of its install is left: the version read comes first.
    if (setup.success) await this.probeInstalledVersion(program);
    setRowStatus(program, setup.success ? InstallState.COMPLETED : InstallState.INSTALL_FAIL);
    return { dependency: program, completed: setup.success, hasError: setup.errors, version };
  }

  /** Installs the programs side by side; one history entry lists those that completed. */
  async installCompanions(
    programs: readonly CompanionProgram[],
    expected: readonly ExpectedVersion[],
    setRowStatus: RowSetter,
  ): Promise<CompanionInstallResult[]> {
    const results = await Promise.all(
      programs.map((p) => this.installCompanion(p, setRowStatus, expected.find((e) => e.dependency === p)?.version)),
    );
    const entry: HistoryEntry = {
      time: (this.deps.now ?? Date.now)(),
      updated: results.filter((r) => r.completed).map((r) => r.dependency),
      version: this.deps.appVersion,
    };
    try {
      const history = await this.readHistory();
      await this.deps.fs.writeTextFile(this.path(HISTORY_FILE), JSON.stringify([...history, entry], null, 4));
    } catch (e) {
      (this.deps.warn ?? console.error)(`Error writing the install history: ${String(e)}`);
    }
    return results;
  }

  /** The check at start: installs what is missing or outdated, reporting rows and texts as it goes. */
  async setupCompanions(update: (rows: CompanionStatus[], notice?: SetupNotice) => void): Promise<void> {
    let rows = initialRows();
    let notice: SetupNotice = { message: SetupMessage.CHECKING };
    update(rows, notice);
    const check = await this.checkCompanions();
    if (check.success) {
      update([{ dependency: ALL_DEPENDENCIES, status: InstallState.COMPLETED, completed: true }]);
      return;
    }
    if (check.error === SetupIssue.ERROR_READING_VERSIONS) {
      update([{ dependency: ALL_DEPENDENCIES, status: InstallState.VERSION_CHECK_FAIL, completed: false }], {
        error: SetupMessage.VERSIONS_FAILED,
      });
      return;
    }
    const toInstall = check.error === SetupIssue.FIRST_SETUP ? [...COMPANION_PROGRAMS] : check.dependencies;
    notice = { message: check.error === SetupIssue.FIRST_SETUP ? SetupMessage.FIRST_SETUP : SetupMessage.UPDATE };
    rows = rows.map((r) =>
      toInstall.includes(r.dependency as CompanionProgram)
        ? r
        : { ...r, status: InstallState.COMPLETED, completed: true },
    );
    update(rows, notice);

    const results = await this.installCompanions(toInstall, check.expectedVersions, (dependency, status) => {
      rows = setRow(rows, dependency, status);
      update(rows);
    });
    // Only installs that completed are recorded; the rest keep no entry, so the next start retries them.
    const done = results.filter((r) => r.completed && (r.hasError ?? []).length === 0 && r.version);
    if (done.length > 0) {
      await this.updateCurrentVersions((v) => {
        const next = { ...v };
        for (const r of done) next[r.dependency] = r.version as string;
        return next;
      }).catch((e) => (this.deps.warn ?? console.error)(`Error setting current versions: ${String(e)}`));
    }
    const completed = new Set(results.filter((r) => r.completed).map((r) => r.dependency as string));
    rows = rows.map((r) =>
      completed.has(r.dependency) ? { ...r, status: InstallState.COMPLETED, completed: true } : r,
    );
    const error = setupErrorMessage(
      results,
      await this.deps.fs.exists(this.executablePath(CompanionProgram.CLI)).catch(() => false),
    );
    update(rows, error ? { ...notice, error } : notice);
  }
}
