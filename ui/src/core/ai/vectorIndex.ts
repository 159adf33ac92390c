// One run of the vector index companion program: the command line, the "[[RESULT]]" output
// chunks and the rules by which the function and test indexes keep a result.
import { vectorDbArgs } from "../runner/commandLines";
import { joinPath } from "../fileSystem";
import { isRecord } from "../guards";

export type VectorIndexKind = "function" | "test";

export interface VectorIndexRequest {
  requestId: string;
  action: string;
  index: VectorIndexKind;
  token: string;
  reset?: boolean;
  projectPath: string;
  newDataPath?: string;
  queryPath?: string;
  collectLogs?: boolean;
  testType?: string;
}

/** Starts the program in `cwd` and reports its output chunks; resolves at exit. */
export type VectorIndexSpawn = (
  args: string[],
  handlers: { onStdout: (chunk: string) => void; onStderr: (chunk: string) => void; onTimeout?: () => void },
) => Promise<{ success: true } | { success: false; error: string }>;

export interface VectorIndexEnv {
  spawn: VectorIndexSpawn;
  /** Appends one entry to the debug log. */
  debugLog: (texts: string[]) => Promise<void> | void;
}

/** A chunk without the marker, parsed; undefined when it does not parse. */
export function readResultChunk(chunk: string): { value: unknown } | undefined {
  const text = chunk.trim().split("[[RESULT]]").join("").trim();
  if (text === "") return undefined;
  try {
    return { value: JSON.parse(text) };
  } catch {
    return undefined;
  }
}

/** The result after one parsed value: every value for functions; for tests only a status-0 value's parsed `data`. */
export function nextResult(index: VectorIndexKind, current: unknown, value: unknown): unknown {
  if (index === "function") return value;
  if (!isRecord(value) || value.status !== 0 || !("data" in value)) return current;
  if (typeof value.data !== "string") return value.data;
  try {
    return JSON.parse(value.data);
  } catch {
    // A test-index data text that does not parse is skipped.
    return current;
  }
}

/** The project's index folder under `.vectordb`; undefined for an id that is not one path segment. */
export function vectorDbFolder(appDataDir: string, projectId: string): string | undefined {
  const plain =
    projectId !== "" &&
    projectId !== "." &&
    projectId !== ".." &&
    !projectId.includes("/") &&
    !projectId.includes("\\") &&
    !projectId.includes("\u0000");
  return plain ? joinPath(appDataDir, ".vectordb", projectId) : undefined;
}

export async function runVectorIndex(env: VectorIndexEnv, r: VectorIndexRequest): Promise<unknown> {
  const args = vectorDbArgs({
    token: r.token,
    reqid: r.requestId,
    action: r.action,
    index: r.index,
    projectPath: r.projectPath,
    newData: r.newDataPath,
    query: r.queryPath,
    testType: r.testType,
    reset: r.reset,
  });
  let result: unknown = null;
  let timedOut = false;
  const logs: string[] = [];
  const started = await env.spawn(args, {
    onTimeout: () => {
      timedOut = true;
    },
    onStdout: (chunk) => {
      const read = readResultChunk(chunk);
      if (!read) return;
      if (r.collectLogs) logs.push(JSON.stringify(read.value));
      result = nextResult(r.index, result, read.value);
    },
    onStderr: (chunk) => {
      if (!r.collectLogs || chunk.trim() === "") return;
      const read = readResultChunk(chunk);
      logs.push(read ? JSON.stringify(read.value) : chunk.trim());
    },
  });
  if (!started.success && r.collectLogs) logs.push(`qzp-vector-db could not run: ${started.error}`);
  if (r.collectLogs && logs.length > 0) await env.debugLog([logs.join("\n")]);
  return timedOut ? null : (result ?? null);
}

/** Vector syncs run one after another, so each reads the data file written for it. */
export class SerialRunner {
  private tail: Promise<unknown> = Promise.resolve();
  run<T>(op: () => Promise<T>): Promise<T> {
    const result = this.tail.then(op, op);
    this.tail = result.catch(() => undefined);
    return result;
  }
}
