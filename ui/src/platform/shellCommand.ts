// The command service for the companion programs. Programs are named by scope name and found
// only in the application data directory's .dependencies; arguments are passed as they are
// (no shell); the environment is inherited.
//
// A spawned child reports to the calling window under these events (id: the child's id):
//   "command:<id>:stdout"  payload: the lines of standard output read together, in order
//                          (without "\n" or "\r\n"); a single line may come as a bare string
//   "command:<id>:stderr"  payload: the same for standard error
//   "command:<id>:error"   payload: an error text (reading the output failed)
//   "command:<id>:close"   payload: { code: number | null, signal: number | null },
//                          strictly after every line event of both streams
import { freshId, bytesToBase64 } from "./bytes";
import { listen, type UnlistenFn } from "./events";
import { type CompanionProgram, type ServiceArgs, callService } from "./shellServices";

export type CompanionName = CompanionProgram;

export interface TerminatedPayload {
  code: number | null;
  signal: number | null;
}

export interface ChildProcessResult extends TerminatedPayload {
  stdout: string;
  stderr: string;
}

export interface CommandOptions {
  /** Working directory; the .dependencies folder when not given. */
  cwd?: string;
}

type Handler<T> = (value: T) => void;

class Emitter<E extends Record<string, unknown>> {
  private handlers: { [K in keyof E]?: Set<Handler<E[K]>> } = {};

  on<K extends keyof E>(event: K, handler: Handler<E[K]>): this {
    (this.handlers[event] ??= new Set()).add(handler);
    return this;
  }

  off<K extends keyof E>(event: K, handler: Handler<E[K]>): this {
    this.handlers[event]?.delete(handler);
    return this;
  }

  emit<K extends keyof E>(event: K, value: E[K]): void {
    for (const handler of [...(this.handlers[event] ?? [])]) {
      try {
        handler(value);
      } catch (err) {
        console.error(`handler of ${String(event)} failed`, err);
      }
    }
  }
}

type LinesPayload = string | readonly string[];

function emitLines(to: Emitter<{ data: string }>, payload: LinesPayload): void {
  if (typeof payload === "string") to.emit("data", payload);
  else if (Array.isArray(payload)) for (const line of payload) to.emit("data", String(line));
}

/** A running child: its id names its events, its pid is what kill_process_with_children takes. */
export class Child {
  constructor(
    readonly id: string,
    readonly pid: number,
  ) {}

  /** Writes to the child's standard input (text as UTF-8). */
  async write(data: string | Uint8Array): Promise<void> {
    if (typeof data === "string") await callService("command.write", { id: this.id, data });
    else await callService("command.write", { id: this.id, data: bytesToBase64(data), encoding: "base64" });
  }

  /** Stops the child and everything it started (SIGKILL); a child that has ended is left alone. */
  async kill(): Promise<void> {
    await callService("command.kill", { id: this.id });
  }
}

export class Command extends Emitter<{ close: TerminatedPayload; error: string }> {
  readonly stdout = new Emitter<{ data: string }>();
  readonly stderr = new Emitter<{ data: string }>();

  private constructor(
    readonly program: CompanionName,
    readonly args: string[],
    readonly options: CommandOptions,
  ) {
    super();
  }

  static create(program: CompanionName, args: string[] = [], options: CommandOptions = {}): Command {
    return new Command(program, args, options);
  }

  private request(): ServiceArgs<"command.execute"> {
    const r: ServiceArgs<"command.execute"> = { program: this.program, args: this.args };
    if (this.options.cwd !== undefined) r.cwd = this.options.cwd;
    return r;
  }

  /** Starts the child; line events arrive on stdout/stderr, then "close". */
  async spawn(): Promise<Child> {
    const id = freshId("cmd");
    const unlisteners: UnlistenFn[] = await Promise.all([
      listen<LinesPayload>(`command:${id}:stdout`, (e) => emitLines(this.stdout, e.payload)),
      listen<LinesPayload>(`command:${id}:stderr`, (e) => emitLines(this.stderr, e.payload)),
      listen<string>(`command:${id}:error`, (e) => this.emit("error", e.payload)),
      listen<TerminatedPayload>(`command:${id}:close`, (e) => {
        for (const unlisten of unlisteners) unlisten();
        this.emit("close", e.payload);
      }),
    ]);
    try {
      const started = await callService("command.spawn", { ...this.request(), id });
      return new Child(started.id, started.pid);
    } catch (err) {
      for (const unlisten of unlisteners) unlisten();
      throw err;
    }
  }

  /** Runs the child to its end and collects both streams whole. */
  execute(): Promise<ChildProcessResult> {
    return callService("command.execute", this.request());
  }
}
