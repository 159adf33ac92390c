// The four companion programs: their names in the shell's program scope, the files they are
// installed as, and the folders the interface keeps them and their output in.
import { joinPath } from "./fileSystem";

/** Listed in the order every walk over all four uses. */
export const CompanionProgram = {
  RECORDER: "recorder",
  CLI: "cli",
  VECTOR_DB: "qzp-vector-db",
  KESTRION_AGENT: "kestrion-agent",
} as const;
export type CompanionProgram = (typeof CompanionProgram)[keyof typeof CompanionProgram];

export const COMPANION_PROGRAMS: readonly CompanionProgram[] = [
  CompanionProgram.RECORDER,
  CompanionProgram.CLI,
  CompanionProgram.VECTOR_DB,
  CompanionProgram.KESTRION_AGENT,
];

export const isCompanionProgram = (value: unknown): value is CompanionProgram =>
  COMPANION_PROGRAMS.includes(value as CompanionProgram);

export interface CompanionFiles {
  /** Keys the download's progress events. */
  downloadId: string;
  /** The program's file inside the archive. */
  sourceName: string;
  /** The file it is installed as in `.dependencies`. */
  installedName: string;
  archive: string;
}

export const COMPANION_FILES: Readonly<Record<CompanionProgram, CompanionFiles>> = {
  [CompanionProgram.CLI]: { downloadId: "KE", sourceName: "KE", installedName: "qzp", archive: "Kestrion.zip" },
  [CompanionProgram.RECORDER]: {
    downloadId: "qzp-recorder",
    sourceName: "qzp-recorder",
    installedName: "qzp-recorder",
    archive: "Kestrion.zip",
  },
  [CompanionProgram.VECTOR_DB]: {
    downloadId: "qzp-vector-db",
    sourceName: "qzp-vector-db",
    installedName: "qzp-vector-db",
    archive: "Kestrion.zip",
  },
  [CompanionProgram.KESTRION_AGENT]: {
    downloadId: "kestrion-agent",
    sourceName: "kestrion-agent",
    installedName: "kestrion-agent",
    archive: "Kestrion-Agent.zip",
  },
};

/** Folders a program keeps beside its file; they go with it on a reinstall. */
export const CompanionExtraFolders: Readonly<Record<CompanionProgram, readonly string[]>> = {
  [CompanionProgram.CLI]: [],
  [CompanionProgram.RECORDER]: [],
  [CompanionProgram.VECTOR_DB]: ["_internal"],
  [CompanionProgram.KESTRION_AGENT]: [".kestrion-agent-internal"],
};

export const DEPENDENCIES_FOLDER = ".dependencies";
export const TARGET_FOLDER = ".target";

export const dependenciesDir = (appDataDir: string): string => joinPath(appDataDir, DEPENDENCIES_FOLDER);
export const targetDir = (appDataDir: string): string => joinPath(appDataDir, TARGET_FOLDER);

export const companionExecutablePath = (appDataDir: string, program: CompanionProgram): string =>
  joinPath(dependenciesDir(appDataDir), COMPANION_FILES[program].installedName);

/** The program whose download reports under this id, if any. */
export function programOfDownloadId(id: string): CompanionProgram | undefined {
  return COMPANION_PROGRAMS.find((p) => COMPANION_FILES[p].downloadId === id);
}
