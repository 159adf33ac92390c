// The project's AI chat: agent-run and function-reuse messages, kept in one history file per
// project under the application data directory, pruned on every update.
import { joinPath, lastComponent } from "../fileSystem";
import type { Result } from "../result";

export const AiMessageType = { FUNCTION_REUSE: "function_reuse", TAVIK_AI: "tavik_ai" } as const;
export type AiMessageType = (typeof AiMessageType)[keyof typeof AiMessageType];

export const AiMessageStatus = {
  NEW: "new",
  ANALYSING: "analysing",
  SUCCESS: "success",
  ERROR: "error",
  INFO: "info",
  GENERATING: "generating",
  COMPLETED: "completed",
  CANCELLED: "cancelled",
} as const;
export type AiMessageStatus = (typeof AiMessageStatus)[keyof typeof AiMessageStatus];

export interface AiChatMessage {
  id: string | number;
  type: AiMessageType;
  status: AiMessageStatus;
  data?: unknown;
  filePath?: string;
  timeStamp?: Date;
  read?: boolean;
  hasAction?: boolean;
  errorMessage?: string;
}

export const HISTORY_FILE = "ai-chat.history.json";
export const KEEP_DAYS = 10;
export const KEEP_PER_TYPE = 10;
const DAY_MS = 24 * 60 * 60 * 1000;

/** A project id usable as one folder name; anything else would reach outside the folder. */
export function isOneSegment(id: string): boolean {
  return id !== "" && id !== "." && id !== ".." && !id.includes("/") && !id.includes("\\") && !id.includes("\u0000");
}

export function chatHistoryPath(appDataDir: string, projectId: string): string | undefined {
  return isOneSegment(projectId) ? joinPath(appDataDir, ".ai-chat", projectId, HISTORY_FILE) : undefined;
}

/** "<name>" of a test file: its name without ".tc.vqmx". */
export const testBaseName = (filePath: string): string => lastComponent(filePath).replace(/\.tc\.vqmx$/, "");

/** The copy of a test that a function-reuse analysis read. */
export function recStepsPath(appDataDir: string, projectId: string, filePath: string): string | undefined {
  return isOneSegment(projectId)
    ? joinPath(appDataDir, ".vectordb", projectId, `${testBaseName(filePath)}_rec_steps.txt`)
    : undefined;
}

const timeOf = (m: AiChatMessage): number | undefined => {
  if (m.timeStamp === undefined) return undefined;
  const t = new Date(m.timeStamp).getTime();
  return Number.isNaN(t) ? undefined : t;
};

/** Per type: the newest messages of the last 10 days, at most 10; undated ones stay. Store order is kept. */
export function pruneMessages(messages: readonly AiChatMessage[], now: number): AiChatMessage[] {
  const keep = new Set<AiChatMessage>();
  const byType = new Map<string, AiChatMessage[]>();
  for (const m of messages) {
    const t = timeOf(m);
    if (t === undefined) keep.add(m);
    else if (now - t <= KEEP_DAYS * DAY_MS) byType.set(m.type, [...(byType.get(m.type) ?? []), m]);
  }
  for (const list of byType.values())
    for (const m of [...list].sort((a, b) => (timeOf(b) ?? 0) - (timeOf(a) ?? 0)).slice(0, KEEP_PER_TYPE)) keep.add(m);
  return messages.filter((m) => keep.has(m));
}

export interface MessageUpdate {
  messages: AiChatMessage[];
  /** False when the stored message was "completed": nothing is written. */
  written: boolean;
  /** A message was added or its status changed: the chat is shown. */
  show: boolean;
}

export function updateMessages(messages: readonly AiChatMessage[], message: AiChatMessage, now: number): MessageUpdate {
  const pruned = pruneMessages(messages, now);
  const incoming: AiChatMessage = message.timeStamp ? message : { ...message, timeStamp: new Date(now) };
  const at = pruned.findIndex((m) => m.id === incoming.id);
  if (at >= 0) {
    const old = pruned[at];
    if (old.status === AiMessageStatus.COMPLETED) return { messages: pruned, written: false, show: false };
    const next = [...pruned];
    next[at] = incoming;
    return { messages: next, written: true, show: old.status !== incoming.status };
  }
  const others = incoming.filePath
    ? pruned.filter((m) => !(m.filePath === incoming.filePath && m.type === incoming.type))
    : pruned;
  return { messages: [...others, incoming], written: true, show: true };
}

export function parseHistory(text: string): AiChatMessage[] {
  const parsed = JSON.parse(text) as { data?: unknown };
  if (!parsed || !Array.isArray(parsed.data)) throw new Error("The chat history holds no message list");
  return parsed.data
    .filter((m): m is Record<string, unknown> => typeof m === "object" && m !== null)
    .map((raw) => {
      const m = { ...raw } as unknown as AiChatMessage;
      if (raw.timeStamp !== undefined && raw.timeStamp !== null) m.timeStamp = new Date(raw.timeStamp as string);
      else delete m.timeStamp;
      if (m.status === AiMessageStatus.ANALYSING) m.read = true;
      return m;
    });
}

export const historyText = (messages: readonly AiChatMessage[]): string => JSON.stringify({ data: messages }, null, 4);

export interface ChatStoreIo {
  appDataDir: string;
  readText(path: string): Promise<Result<string>>;
  writeText(path: string, text: string): Promise<{ success: boolean }>;
  remove(path: string): Promise<unknown>;
  log(text: string): void;
  now(): number;
}

type Listener = () => void;

export class AiChatStore {
  private messages: AiChatMessage[] = [];
  private visible = false;
  private listeners = new Set<Listener>();
  private loaded: Promise<void> = Promise.resolve();
  /** Updates run one after another so each sees the one before. */
  private tail: Promise<unknown> = Promise.resolve();

  constructor(
    readonly projectId: string,
    private readonly io: ChatStoreIo,
  ) {
    this.loaded = this.load();
  }

  getMessages = (): readonly AiChatMessage[] => this.messages;
  getIsChatVisible = (): boolean => this.visible;
  whenLoaded = (): Promise<void> => this.loaded;

  toggleChat = (visible: boolean): void => {
    this.visible = visible;
    this.notify();
  };
  subscribe = (l: Listener): (() => void) => {
    this.listeners.add(l);
    return () => this.unsubscribe(l);
  };
  unsubscribe = (l: Listener): void => void this.listeners.delete(l);

  private notify() {
    for (const l of [...this.listeners]) l();
  }

  private get path() {
    return chatHistoryPath(this.io.appDataDir, this.projectId);
  }

  private async load(): Promise<void> {
    const path = this.path;
    if (!path) {
      this.io.log(`The project id "${this.projectId}" cannot name a chat folder`);
      return;
    }
    const read = await this.io.readText(path);
    if (!read.success) {
      this.io.log(`No chat history read: ${read.error}`);
      return;
    }
    try {
      this.messages = parseHistory(read.data);
    } catch (e) {
      this.io.log(`The chat history could not be read: ${e instanceof Error ? e.message : String(e)}`);
      return;
    }
    this.notify();
  }

  private queue<T>(op: () => Promise<T>): Promise<T> {
    const run = this.tail.then(() => this.loaded).then(op);
    this.tail = run.catch(() => undefined);
    return run;
  }

  private async write(): Promise<void> {
    const path = this.path;
    if (!path) return;
    const written = await this.io.writeText(path, historyText(this.messages));
    if (!written.success) this.io.log("The chat history could not be written");
  }

  addOrUpdateMessage = (message: AiChatMessage): Promise<void> =>
    this.queue(async () => {
      const update = updateMessages(this.messages, message, this.io.now());
      this.messages = update.messages;
      if (!update.written) return;
      await this.write();
      if (update.show) this.visible = true;
      this.notify();
    });

  deleteMessage = (message: AiChatMessage): Promise<void> =>
    this.queue(async () => {
      if (message.type === AiMessageType.FUNCTION_REUSE && message.filePath) {
        const copy = recStepsPath(this.io.appDataDir, this.projectId, message.filePath);
        if (copy) await Promise.resolve(this.io.remove(copy)).catch(() => undefined);
      }
      this.messages = this.messages.filter((m) => m.id !== message.id);
      await this.write();
      this.notify();
    });
}

let current: AiChatStore | undefined;

/** The open project's store; another project id replaces it with a fresh one. */
export function chatStoreFor(projectId: string, io: () => ChatStoreIo): AiChatStore {
  if (!current || current.projectId !== projectId) current = new AiChatStore(projectId, io());
  return current;
}

export const currentChatStore = (): AiChatStore | undefined => current;
