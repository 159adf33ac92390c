// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, test, vi } from "vitest";
import { commandsOver } from "../../core/commands";
import type { FileEntry } from "../../core/fileTypes";
import { FileError, FileErrorKind } from "../../core/fileErrors";
import { FileType } from "../../core/fileTypes";
import { MemoryFileSystem } from "../../core/memoryFileSystem";
import { type ReadResult, ProjectFs, errorText } from "../../core/projectFs";
import { KitThemeProvider, registerKitIcons } from "../../kit";
import { ProjectFsContext, ReloadVersionContext } from "../contexts";
import { EditorSpinner, SPINNER_DELAY_MS, registerEditor } from "../editorRegistry";
import "../slots";
import { EditorHost } from "./EditorHost";
import { EditorReadError } from "./EditorReadError";
import { useFileEditor } from "./useFileEditor";

afterEach(cleanup);
registerKitIcons();

/** A JSON list editor on the contract hook: each button press appends an item. */
function ListEditor({ file }: { file: FileEntry }) {
  const ed = useFileEditor<string[]>({
    file,
    read: async (pfs, f): Promise<ReadResult<string[]>> => {
      const r = await pfs.readText(f.path, undefined, true);
      if (!r.success) return r;
      try {
        return { success: true, data: r.data === "" ? [] : (JSON.parse(r.data) as string[]) };
      } catch (e) {
        return { success: false, error: errorText(e) };
      }
    },
    write: (pfs, f, content) => pfs.writeJsonFile(content, f.path),
  });
  if (ed.status === "loading") return <span>reading</span>;
  if (ed.status === "error") return <EditorReadError error={ed.error ?? ""} onReload={ed.reload} />;
  return (
    <div>
      <span data-testid="items">{ed.content?.join(",")}</span>
      <button onClick={() => void ed.change((c) => [...c, `i${c.length}`])}>add</button>
      <button onClick={() => void ed.change((c) => [...c])}>same</button>
    </div>
  );
}
registerEditor([FileType.TEST_DATA, FileType.ENVIRONMENT], ListEditor);

function setup(files: Record<string, string>) {
  const mem = new MemoryFileSystem(files);
  const pfs = new ProjectFs({ fs: mem, commands: commandsOver(async () => []), appDataDir: "/app" });
  const reloads: number[] = [];
  const mount = (file: FileEntry) =>
    render(
      <KitThemeProvider mode="dark">
        <ReloadVersionContext.Provider
          value={{ reloadVersion: 1, setReloadVersion: (v) => reloads.push(typeof v === "function" ? v(1) : v) }}
        >
          <ProjectFsContext.Provider value={pfs}>
            <EditorHost key={file.path} file={file} />
          </ProjectFsContext.Provider>
        </ReloadVersionContext.Provider>
      </KitThemeProvider>,
    );
  return { mem, pfs, reloads, mount };
}

const entry = (path: string, type: FileType): FileEntry => ({
  name: path.slice(path.lastIndexOf("/") + 1),
  path,
  type,
});

describe("EditorHost routing", () => {
  test.each([
    {
      what: "unsupported kind, nothing read",
      file: entry("/p/x.png", FileType.PNG),
      text: "UnSupported file type : PNG",
    },
    {
      what: "missing file",
      file: entry("/p/gone.td.vqmx", FileType.TEST_DATA),
      text: "This file is no longer present!",
    },
    {
      what: "missing self-creating file opens its editor",
      file: entry("/p/environment/environment.env.vqmx", FileType.ENVIRONMENT),
      testId: "items",
    },
    {
      what: "editor not landed",
      file: entry("/p/a.hook.vqmx", FileType.HOOKS),
      exists: true,
      testId: "editor-not-available",
    },
    {
      what: "subsystem-6 slot default",
      file: entry("/p/a.feature.vqmx", FileType.FEATURE),
      exists: true,
      testId: "editor-not-available",
    },
    {
      what: "diff entries are not checked on disk",
      file: entry("GIT_DIFF", FileType.GIT_DIFF),
      testId: "editor-not-available",
    },
  ])("$what", async ({ file, text, testId, exists }) => {
    const { mount } = setup(exists ? { [file.path]: "" } : {});
    mount(file);
    if (text) expect(await screen.findByText(text)).toBeTruthy();
    if (testId) expect(await screen.findByTestId(testId)).toBeTruthy();
  });
});

describe("the existence check", () => {
  const file = entry("/p/test-data/d.td.vqmx", FileType.TEST_DATA);

  test.each([
    { what: "present: the editor read meanwhile shows", onDisk: true, shown: "items" },
    { what: "missing: the hidden editor goes, nothing written", onDisk: false, shown: "missing" },
  ])("$what", async ({ onDisk, shown }) => {
    const { mem, mount, pfs } = setup(onDisk ? { [file.path]: '["a"]' } : {});
    // The host's question is held; the editor's reader may ask too and is answered.
    let answer: (v: boolean) => void = () => undefined;
    const real = pfs.exists.bind(pfs);
    let asked = false;
    pfs.exists = (path) => (asked ? real(path) : ((asked = true), new Promise<boolean>((r) => (answer = r))));
    mount(file);
    // The editor reads while the answer is out, hidden under the host's spinner.
    await waitFor(() => expect(screen.queryByText("reading")).toBeNull());
    expect(screen.getByTestId("editor-host-body").style.display).toBe("none");
    expect(screen.getAllByTestId("editor-spinner")).toHaveLength(1);
    await act(async () => answer(onDisk));
    expect(screen.queryByTestId("editor-spinner")).toBeNull();
    if (shown === "items") {
      expect(screen.getByTestId("editor-host-body").style.display).toBe("contents");
      expect(screen.getByTestId("items").textContent).toBe("a");
    } else {
      expect(await screen.findByText("This file is no longer present!")).toBeTruthy();
      expect(screen.queryByTestId("editor-host-body")).toBeNull();
      expect(await mem.exists(file.path)).toBe(false);
    }
  });
});

test("the spinner's circle waits a moment: a quick check or read paints none", () => {
  vi.useFakeTimers();
  try {
    const { container } = render(
      <KitThemeProvider mode="dark">
        <EditorSpinner />
      </KitThemeProvider>,
    );
    const circle = () => container.querySelector(".ms-Spinner");
    act(() => vi.advanceTimersByTime(SPINNER_DELAY_MS - 1));
    expect(screen.getByTestId("editor-spinner")).toBeTruthy();
    expect(circle()).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(circle()).not.toBeNull();
  } finally {
    vi.useRealTimers();
  }
});

describe("the editing contract in a host", () => {
  const file = entry("/p/test-data/d.td.vqmx", FileType.TEST_DATA);

  test("a change is written; a deep-equal one writes nothing", async () => {
    const { mem, mount } = setup({ [file.path]: '["a"]' });
    mount(file);
    fireEvent.click(await screen.findByText("same"));
    expect(await mem.readTextFile(file.path)).toBe('["a"]');
    fireEvent.click(screen.getByText("add"));
    await waitFor(async () => expect(JSON.parse(await mem.readTextFile(file.path))).toEqual(["a", "i1"]));
  });

  test.each([
    {
      name: "busy",
      error: new FileError("Text file busy (os error 26)", FileErrorKind.BUSY),
      severity: "is being used by other process",
    },
    { name: "no space", error: "No space left on device", severity: "Check if file" },
  ])("a failed write ($name) restores the content, shows the bar, dismissing reloads", async ({ error, severity }) => {
    const { mem, reloads, mount } = setup({ [file.path]: '["a"]' });
    mem.failWrites.set(file.path, error);
    mount(file);
    fireEvent.click(await screen.findByText("add"));
    const bar = await screen.findByTestId("file-write-error");
    // The kit's message bar renders its text a moment later.
    await waitFor(() => expect(bar.textContent).toContain(severity));
    expect(bar.textContent).toContain(file.path);
    expect(screen.getByTestId("items").textContent).toBe("a");
    expect(await mem.readTextFile(file.path)).toBe('["a"]');
    fireEvent.click(screen.getByLabelText("Close"));
    expect(reloads).toEqual([2]);
    expect(screen.queryByTestId("file-write-error")).toBeNull();
  });

  test("a file with conflict markers shows its error and is never written until it reads", async () => {
    const broken = '<<<<<<< HEAD\n["a"]\n=======\n["b"]\n>>>>>>> branch\n';
    const { mem, mount } = setup({ [file.path]: broken });
    mount(file);
    expect(await screen.findByTestId("editor-read-error")).toBeTruthy();
    expect(screen.queryByText("add")).toBeNull();
    expect(await mem.readTextFile(file.path)).toBe(broken);
    await act(async () => mem.writeTextFile(file.path, '["c"]'));
    fireEvent.click(screen.getByText("Reload"));
    expect((await screen.findByTestId("items")).textContent).toBe("c");
  });
});
