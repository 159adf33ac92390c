// The open project's chat store on the shell's files, the view-side accessor, and the
// function-reuse analysis the assistant runs for a saved recorded test.
import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import {
  type AiChatMessage,
  AiChatStore,
  AiMessageStatus,
  AiMessageType,
  chatStoreFor,
  currentChatStore,
  recStepsPath,
} from "../../core/ai/chatStore";
import { type PageFunctions, readSuggestions, suggestionsStale } from "../../core/ai/functionReuse";
import { joinPath, lastComponent, parentDir } from "../../core/fileSystem";
import { listPages, pageDisplayName, readPageFile } from "../../core/page";
import type { ProjectFs } from "../../core/projectFs";
import { testTypeOfPath } from "../../core/testCase";
import { appStores } from "../../workspace";
import { vectorIndex } from "../vectorIndexService";

const ioOf = (pfs: ProjectFs) => () => ({
  appDataDir: pfs.env.appDataDir,
  readText: (path: string) => pfs.readText(path),
  writeText: async (path: string, text: string) => {
    await pfs.ensureDir(parentDir(path));
    return pfs.writeText(path, text);
  },
  remove: async (path: string) => {
    if (await pfs.exists(path)) await pfs.fs.remove(path);
  },
  log: (text: string) => console.warn(text),
  now: () => Date.now(),
});

export async function chatStore(projectId: string): Promise<AiChatStore> {
  const { pfs } = await appStores();
  return chatStoreFor(projectId, ioOf(pfs));
}

/** The project the assistant is shown for: the recorder's slot call carries only a path. */
let active: { id: string; path: string } | undefined;
export const setActiveChatProject = (project: { id: string; path: string } | undefined) => {
  active = project;
};

const absolute = (projectPath: string, path: string) => (path.startsWith("/") ? path : joinPath(projectPath, path));

/** After a recorded test of more than 3 steps was saved: offer the scan and open the chat. */
export function suggestFunctionReuse({ filePath }: { filePath: string }): void {
  const project = active;
  if (!project) return;
  void chatStore(project.id).then(async (store) => {
    await store.addOrUpdateMessage({
      id: Date.now(),
      type: AiMessageType.FUNCTION_REUSE,
      status: AiMessageStatus.NEW,
      filePath: absolute(project.path, filePath),
      hasAction: true,
      read: false,
    });
    store.toggleChat(true);
  });
}

const NO_MESSAGES: readonly AiChatMessage[] = [];
const noStore = {
  getMessages: () => NO_MESSAGES,
  getIsChatVisible: () => false,
  subscribe: () => () => undefined,
};

export function useAiChat(projectId: string) {
  const [store, setStore] = useState<AiChatStore | undefined>(() => {
    const s = currentChatStore();
    return s?.projectId === projectId ? s : undefined;
  });
  useEffect(() => {
    let live = true;
    void chatStore(projectId).then((s) => live && setStore(s));
    return () => {
      live = false;
    };
  }, [projectId]);
  const src = store ?? noStore;
  const messages = useSyncExternalStore(src.subscribe, src.getMessages);
  const isChatVisible = useSyncExternalStore(src.subscribe, src.getIsChatVisible);
  const addOrUpdateMessage = useCallback(
    (m: AiChatMessage) => (store ? store.addOrUpdateMessage(m) : Promise.resolve()),
    [store],
  );
  const deleteMessage = useCallback(
    (m: AiChatMessage) => (store ? store.deleteMessage(m) : Promise.resolve()),
    [store],
  );
  const toggleChat = useCallback((visible: boolean) => store?.toggleChat(visible), [store]);
  const initializeChat = useCallback(() => void chatStore(projectId).then(setStore), [projectId]);
  return { messages, addOrUpdateMessage, deleteMessage, isChatVisible, toggleChat, initializeChat };
}

// ---------------------------------------------------------------- function reuse

export const NO_FUNCTIONS_TEXT =
  "Start extracting some of the common actions as functions that can be reused across multiple test cases.";
export const STALE_TEXT = "Function suggestions are no longer available as the file has been updated.";

/** The project's web pages with their functions, by display path. */
export async function readWebPageFunctions(pfs: ProjectFs, projectPath: string): Promise<PageFunctions[]> {
  const pageDir = joinPath(projectPath, "page");
  const entries = await listPages(pfs.fs, [pageDir], "web").catch(() => []);
  const out: PageFunctions[] = [];
  for (const entry of entries) {
    const page = await readPageFile({ pfs, projectDir: projectPath }, entry);
    if (page.success) out.push({ display: pageDisplayName(entry.path, pageDir), functions: page.data.functions });
  }
  return out;
}

export async function projectHasPageFunctions(projectPath: string): Promise<boolean> {
  const { pfs } = await appStores();
  return (await readWebPageFunctions(pfs, projectPath)).some((p) => p.functions.length > 0);
}

const errorOf = (e: unknown) =>
  e instanceof Error ? e.message : typeof e === "string" && e ? e : "Unknown error occurred";

/**
 * Runs the function search for the message's test and records the outcome on the message.
 * A message marked read while analysing was stopped: its result is dropped.
 */
export async function analyseFunctionReuse(
  project: { id: string; path: string },
  message: AiChatMessage,
  store: AiChatStore,
): Promise<void> {
  const update = (m: Partial<AiChatMessage>) => store.addOrUpdateMessage({ ...message, ...m });
  try {
    const { pfs } = await appStores();
    const filePath = message.filePath ?? "";
    if (!(await projectHasPageFunctions(project.path)))
      return void (await update({ status: AiMessageStatus.INFO, errorMessage: NO_FUNCTIONS_TEXT }));
    await update({ status: AiMessageStatus.ANALYSING, read: false });
    const copyPath = recStepsPath(pfs.env.appDataDir, project.id, filePath);
    if (!copyPath) throw new Error("The project id cannot name an index folder");
    const text = await pfs.readText(filePath);
    if (!text.success) throw new Error(`Unable to read ${lastComponent(filePath)}`);
    await pfs.ensureDir(parentDir(copyPath));
    const written = await pfs.writeText(copyPath, text.data);
    if (!written.success) throw new Error("The copy of the test could not be written");
    const result = (await vectorIndex({
      requestId: crypto.randomUUID(),
      action: "search",
      index: "function",
      reset: false,
      projectPath: project.path,
      queryPath: copyPath,
      testType: testTypeOfPath(filePath),
    })) as { status?: number; message?: string; data?: unknown } | null;
    const now = store.getMessages().find((m) => m.id === message.id);
    if (now?.read && now.status === AiMessageStatus.ANALYSING) return;
    if (!result || result.status === -1)
      return void (await update({
        status: AiMessageStatus.ERROR,
        errorMessage: result?.message || "Error analyzing functions",
      }));
    const suggestions = readSuggestions(result.data, Number.MAX_SAFE_INTEGER);
    const [copy, current] = await Promise.all([pfs.readText(copyPath), pfs.readText(filePath)]);
    const stale =
      !copy.success ||
      !current.success ||
      suggestionsStale(copy.data, current.data, suggestions, await readWebPageFunctions(pfs, project.path));
    if (stale) return void (await update({ status: AiMessageStatus.INFO, errorMessage: STALE_TEXT, read: false }));
    const data = typeof result.data === "string" ? result.data : JSON.stringify(result.data ?? []);
    await update({ status: AiMessageStatus.SUCCESS, data, hasAction: true, read: false });
  } catch (e) {
    await update({ status: AiMessageStatus.ERROR, errorMessage: errorOf(e) });
  }
}
