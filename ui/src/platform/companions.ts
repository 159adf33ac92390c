// Starting the companion programs: the one way later parts run them. Arguments go through
// unchanged (no shell, no quoting added); the working directory is the install folder unless
// the caller names another. Argument lists carry tokens and passwords, so they never appear in
// a log line or an error text made here.
import { CompanionProgram, dependenciesDir } from "../core/companions";
import type { ProgramRun } from "../core/install";
import { type Result, fail, ok } from "../core/result";
import { appDataDir } from "./path";
import { type Child, Command, type CompanionName, type TerminatedPayload } from "./shellCommand";

const SCOPE_NAME: Readonly<Record<CompanionProgram, CompanionName>> = {
  [CompanionProgram.CLI]: "cli",
  [CompanionProgram.RECORDER]: "recorder",
  [CompanionProgram.KESTRION_AGENT]: "kestrion-agent",
  [CompanionProgram.VECTOR_DB]: "qzp-vector-db",
};

let installDir: Promise<string> | null = null;

/** `.dependencies` in the application data directory. */
export function companionInstallDir(): Promise<string> {
  installDir ??= appDataDir().then(dependenciesDir);
  return installDir;
}

export interface CompanionCommand {
  readonly program: CompanionProgram;
  /** Runs to the end; rejects with the service's text (never the arguments) when it cannot start. */
  execute(): Promise<ProgramRun & { signal: number | null }>;
  /** Starts the program; line events arrive through `onStdout`/`onStderr`, then `onClose`. */
  spawn(handlers: SpawnHandlers): Promise<Child>;
}

export interface SpawnHandlers {
  onStdout?: (line: string) => void;
  onStderr?: (line: string) => void;
  onClose?: (end: TerminatedPayload) => void;
  onError?: (text: string) => void;
}

/** A command line of one companion program, run in `cwd` (the install folder when not given). */
export function companionCommand(program: CompanionProgram, args: readonly string[], cwd?: string): CompanionCommand {
  const build = async () =>
    Command.create(SCOPE_NAME[program], [...args], { cwd: cwd ?? (await companionInstallDir()) });
  return {
    program,
    async execute() {
      const r = await (await build()).execute();
      return { code: r.code, signal: r.signal, stdout: r.stdout, stderr: r.stderr };
    },
    async spawn(handlers) {
      const command = await build();
      if (handlers.onStdout) command.stdout.on("data", handlers.onStdout);
      if (handlers.onStderr) command.stderr.on("data", handlers.onStderr);
      if (handlers.onClose) command.on("close", handlers.onClose);
      if (handlers.onError) command.on("error", handlers.onError);
      return command.spawn();
    },
  };
}

/** The runner's command line (`./qzp`). */
export const runnerCommand = (args: readonly string[], cwd?: string): CompanionCommand =>
  companionCommand(CompanionProgram.CLI, args, cwd);

const messageOf = (e: unknown): string =>
  typeof e === "string" ? e : e instanceof Error ? e.message : "the program could not be started";

/** The start failure of a program whose file is missing reads as not installed. */
export const isNotInstalled = (error: string): boolean => / not found at /.test(error);

/** Runs to the end as a result record. */
export async function executeCompanion(
  program: CompanionProgram,
  args: readonly string[],
  cwd?: string,
): Promise<Result<ProgramRun & { signal: number | null }>> {
  try {
    return ok(await companionCommand(program, args, cwd).execute());
  } catch (e) {
    return fail(messageOf(e));
  }
}

/** Spawns as a result record. */
export async function spawnCompanion(
  program: CompanionProgram,
  args: readonly string[],
  handlers: SpawnHandlers,
  cwd?: string,
): Promise<Result<Child>> {
  try {
    return ok(await companionCommand(program, args, cwd).spawn(handlers));
  } catch (e) {
    return fail(messageOf(e));
  }
}
