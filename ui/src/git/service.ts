// The git service over the native command path, reporting through the workspace's notifications.
import type { CommandCall } from "../core/git";
import { type GitService, createGitService } from "../core/gitService";
import { writeTextFile } from "../platform/fs";
import { invokeCommand } from "../platform/invoke";

const errorText = (e: unknown): string => (typeof e === "string" ? e : e instanceof Error ? e.message : JSON.stringify(e) ?? "Unknown error");

/** The command port in result form: a rejected call becomes its error text. */
export const callCommand: CommandCall = async (name, args) => {
  try {
    return { success: true, data: await invokeCommand(name, args) };
  } catch (e) {
    return { success: false, error: errorText(e) };
  }
};

export function makeGitService(notify: (n: { type: "success" | "error"; title: string }) => void): GitService {
  return createGitService(callCommand, notify, async (path, text) => {
    try {
      await writeTextFile(path, text);
      return { success: true, data: undefined };
    } catch (e) {
      return { success: false, error: errorText(e) };
    }
  });
}
