// The git service over the command port, reporting through the workspace's notifications.
import type { Commands } from "../core/commands";
import { errorTextOf } from "../core/commands";
import type { CommandCall } from "../core/git";
import { type GitService, createGitService } from "../core/gitService";
import { writeTextFile } from "../platform/fs";

export function makeGitService(
  commands: Commands,
  notify: (n: { type: "success" | "error"; title: string }) => void,
): GitService {
  // The git model takes names and records; the port checks them against the command table.
  const call: CommandCall = (name, args) =>
    (commands.call as (n: string, a: Record<string, unknown>) => ReturnType<CommandCall>)(name, args);
  return createGitService(call, notify, async (path, text) => {
    try {
      await writeTextFile(path, text);
      return { success: true, data: undefined };
    } catch (e) {
      return { success: false, error: errorTextOf(e) };
    }
  });
}
