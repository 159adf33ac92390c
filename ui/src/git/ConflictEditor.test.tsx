// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { FileType } from "../core/fileTypes";
import { splitConflictMarkers } from "../core/gitDiff";
import { setTransport } from "../platform/transport";
import ConflictEditor from "./ConflictEditor";
import { buildMergeState } from "./merge/useMergeTree";
import { GitHarness, baseAnswers, fakePort, reply } from "./testHarness";
import { codeInputIn, typeCode } from "../kit/codeEditorTesting";

afterEach(() => {
  cleanup();
  setTransport(null);
});
Object.defineProperty(HTMLElement.prototype, "clientHeight", { configurable: true, get: () => 600 });
Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: () => 600 });

let written: { path: string; contents: string }[];
beforeEach(() => {
  written = [];
  setTransport({
    call: async (cmd, args) => {
      if (cmd === "shell|fs.writeTextFile") written.push({ path: String(args.path), contents: String(args.contents) });
      return null;
    },
  });
});

const NOTES = [
  "intro",
  "<<<<<<< HEAD",
  "ours one",
  "=======",
  "theirs one",
  ">>>>>>> origin/main",
  "middle",
  "<<<<<<< HEAD",
  "ours two",
  "=======",
  "theirs two",
  "theirs three",
  ">>>>>>> origin/main",
  "end",
  "",
].join("\n");

async function mount(type: FileType, path: string, text: string) {
  const { lhs, rhs } = splitConflictMarkers(text);
  const state = await buildMergeState(type, path, "", lhs, rhs);
  const port = fakePort({
    ...baseAnswers(),
    modify_file_status: reply(0, "Success"),
    abort_merge: reply(0, "Success"),
  });
  const file = { path: path + "C", name: path.slice(path.lastIndexOf("/") + 1), relativePath: path.slice(3) };
  render(
    <GitHarness port={port}>
      <ConflictEditor file={file} text={text} merge={state ? { state: "ready", ...state } : { state: "unreadable" }} />
    </GitHarness>,
  );
  return port;
}

const staged = (port: ReturnType<typeof fakePort>) => port.calls.filter((c) => c[0] === "modify_file_status");

describe("ConflictEditor", { timeout: 30000 }, () => {
  test("text chunks: unresolved blocks refuse to save; accepted sides are written as raw lines and staged", async () => {
    const port = await mount(FileType.GIT_DIFF, "/r/notes.txt", NOTES);
    await screen.findByText("ours one");
    fireEvent.click(screen.getByText("Save & Stage"));
    expect(port.notices).toContainEqual({ type: "error", title: "Conflicts not resolved" });
    expect(written).toEqual([]);

    fireEvent.click(screen.getAllByText("Accept Incoming")[0]);
    // "Accept Both" pressed on the left of the second block: ours first.
    const both = screen.getAllByText("Accept Both");
    fireEvent.click(both[both.length - 2]);
    fireEvent.click(screen.getByText("Save & Stage"));
    await waitFor(() => expect(staged(port)).toHaveLength(1));
    expect(written).toEqual([
      { path: "/r/notes.txt", contents: "intro\ntheirs one\nmiddle\nours two\ntheirs two\ntheirs three\nend\n" },
    ]);
    expect(staged(port)[0][1]).toMatchObject({ filePath: "notes.txt", action: "stage" });
  });

  test("Reset goes back to the tree as first built", async () => {
    await mount(FileType.GIT_DIFF, "/r/notes.txt", NOTES);
    await screen.findByText("ours one");
    expect(screen.getAllByText("Accept Incoming")).toHaveLength(2);
    fireEvent.click(screen.getAllByText("Accept Incoming")[0]);
    expect(screen.getAllByText("Accept Incoming")).toHaveLength(1);
    fireEvent.click(screen.getByText("Reset"));
    expect(screen.getAllByText("Accept Incoming")).toHaveLength(2);
  });

  test("the text editor keeps Save & Stage disabled while a conflict block is left", async () => {
    const port = await mount(FileType.GIT_DIFF, "/r/notes.txt", NOTES);
    fireEvent.click(await screen.findByText("Edit as text"));
    await screen.findByText("2 conflicts left");
    const save = () => screen.getByText("Save & Stage").closest("button") as HTMLButtonElement;
    expect(save().disabled).toBe(true);
    // The code editor loads on first use.
    const area = await waitFor(() => codeInputIn() ?? Promise.reject(new Error("no editor yet")));
    typeCode(area, "intro\nmine\nend\n");
    await screen.findByText("No conflicts left");
    expect(save().disabled).toBe(false);
    fireEvent.click(save());
    await waitFor(() => expect(staged(port)).toHaveLength(1));
    expect(written[0].contents).toBe("intro\nmine\nend\n");
  });

  test("a side that does not read: the corrupted-file text and the text editor only", async () => {
    const text = '<<<<<<< HEAD\n[{"constants": []}]\n=======\n{ broken\n>>>>>>> theirs\n';
    await mount(FileType.CONSTANTS, "/r/constants/c.constants.vqmx", text);
    await screen.findByText(/the file seems to have been corrupted/);
    expect((screen.getByText("Save & Stage").closest("button") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByText("Edit as text"));
    await screen.findByText("1 conflict left");
  });
});
