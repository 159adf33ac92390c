// A git provider over a scripted command port, for component tests and the benchmark.
import type { ReactNode } from "react";
import type { Commands } from "../core/commands";
import { emptyProjectConfig } from "../core/project";
import { KitThemeProvider } from "../kit";
import { CommandsContext } from "../kit/commands";
import { NotificationContext, ProjectContext } from "../workspace";
import { GitProvider } from "./GitContext";

export type Answer = unknown | ((args: Record<string, unknown>) => unknown);

export interface FakePort {
  commands: Commands;
  calls: [string, Record<string, unknown>][];
  notices: { type: string; title: string }[];
  answers: Record<string, Answer>;
  notify: { notify: (n: { type: string; title: string }) => void };
}

export const reply = (code: number, message: string, data?: unknown) =>
  JSON.stringify(data === undefined ? { code, message } : { code, message, data });

/** Answers by command name; a function answer gets the arguments; a missing one fails the call. */
export function fakePort(answers: Record<string, Answer>): FakePort {
  const port: FakePort = {
    calls: [],
    notices: [],
    answers,
    notify: { notify: (n) => port.notices.push(n) },
    commands: {
      call: (async (name: string, args: Record<string, unknown> = {}) => {
        port.calls.push([name, args]);
        const a = port.answers[name];
        if (a === undefined) return { success: false, error: `no answer for ${name}` };
        return {
          success: true,
          data: typeof a === "function" ? (a as (x: Record<string, unknown>) => unknown)(args) : a,
        };
      }) as Commands["call"],
    },
  };
  return port;
}

export const baseAnswers = (): Record<string, Answer> => ({
  find_git_repo: "/r/.git/",
  read_git_creds: {},
  check_auth: reply(0, "Git Authentication Success", { versionControlProvider: "github", type: "https" }),
  find_current_branch: reply(0, "Current Branch FOund", { branch: "main", hasUpstream: true }),
  get_outgoing_commits: reply(0, "success", []),
  get_repo_status: "[]",
});

export function GitHarness({ port, children }: { port: FakePort; children: ReactNode }) {
  return (
    <KitThemeProvider mode="dark">
      <CommandsContext.Provider value={port.commands}>
        <NotificationContext.Provider value={port.notify}>
          <ProjectContext.Provider value={{ ...emptyProjectConfig(), id: "p-1", path: "/r", name: "Shop" }}>
            <GitProvider>{children}</GitProvider>
          </ProjectContext.Provider>
        </NotificationContext.Provider>
      </CommandsContext.Provider>
    </KitThemeProvider>
  );
}
