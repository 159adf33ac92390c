// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { type FileNode, commandsOver } from "../../../core/commands";
import { joinPath, lastComponent } from "../../../core/fileSystem";
import { FileType } from "../../../core/fileTypes";
import { MemoryFileSystem } from "../../../core/memoryFileSystem";
import { emptyProjectConfig } from "../../../core/project";
import { ProjectFs } from "../../../core/projectFs";
import { PROJECT } from "../../../core/testing/fixtureProject";
import { registerKitIcons } from "../../../kit";
import { FileOpenContext, ProjectContext, ProjectFsContext } from "../../contexts";
import { EnvironmentTagPicker } from "../env/environments";
import { FilePickerDialog, ResourceFilePicker, SavedConfigPicker } from "./pickers";

const dialog = vi.hoisted(() => ({ open: vi.fn() }));
vi.mock("../../../platform/dialog", () => ({ open: dialog.open }));
vi.mock("../../../platform/opener", () => ({ openPath: vi.fn() }));
// jsdom lays nothing out, so the tree's virtual list would show no row: show them all.
vi.mock("@tanstack/react-virtual", () => ({
  useVirtualizer: ({ count, estimateSize }: { count: number; estimateSize: (i: number) => number }) => ({
    getTotalSize: () => count * estimateSize(0),
    getVirtualItems: () =>
      Array.from({ length: count }, (_, index) => ({ index, key: index, start: index * estimateSize(0) })),
  }),
}));

registerKitIcons();
afterEach(() => {
  cleanup();
  dialog.open.mockReset();
});

/** The file tree the native command gives, built over the in-memory files (every folder open). */
function treeOf(fs: MemoryFileSystem, dir: string, fileTypes: Record<string, string>): FileNode {
  const node = (path: string, type?: string): FileNode => ({
    name: lastComponent(path),
    path,
    key: path,
    links: [],
    type,
    isExpanded: true,
  });
  const root = node(dir, FileType.DIR);
  const folders = new Map<string, FileNode>([[dir, root]]);
  const folderOf = (path: string): FileNode => {
    const known = folders.get(path);
    if (known) return known;
    const made = node(path, FileType.DIR);
    folders.set(path, made);
    folderOf(path.slice(0, path.lastIndexOf("/"))).links.push(made);
    return made;
  };
  for (const path of [...fs.files.keys()].sort()) {
    if (!path.startsWith(dir + "/")) continue;
    const type = Object.entries(fileTypes).find(([, ext]) => ext && path.endsWith(ext))?.[0];
    const parent = path.slice(0, path.lastIndexOf("/"));
    if (type) folderOf(parent).links.push(node(path, type));
    else if ("DIR" in fileTypes) folderOf(parent);
  }
  return root;
}

function setup(files: Record<string, string>) {
  const fs = new MemoryFileSystem({ [`${PROJECT}/qzp.json`]: "{}", ...files });
  const pfs = new ProjectFs({
    fs,
    appDataDir: "/data",
    commands: commandsOver(async (cmd, args) => {
      if (cmd === "get_file_tree") return treeOf(fs, String(args.dirPath), args.fileTypes as Record<string, string>);
      return null;
    }),
  });
  const onFileOpen = vi.fn();
  const Providers = ({ children }: { children: ReactNode }) => (
    <ProjectContext.Provider value={{ ...emptyProjectConfig(), path: PROJECT }}>
      <ProjectFsContext.Provider value={pfs}>
        <FileOpenContext.Provider value={{ onFileOpen, setActiveFile: vi.fn(), onFileClose: vi.fn() }}>
          {children}
        </FileOpenContext.Provider>
      </ProjectFsContext.Provider>
    </ProjectContext.Provider>
  );
  return { fs, pfs, onFileOpen, Providers };
}

const rowOf = async (name: string) => (await screen.findByText(name)).closest("[data-testid=explorer-row]") as Element;
const selectButton = () => screen.getByText("Select").closest("button") as HTMLButtonElement;

describe("SavedConfigPicker over FilePickerDialog", { timeout: 30000 }, () => {
  const GROUPS = {
    [`${PROJECT}/test-data/users.tdg.vqmx`]: "[]",
    [`${PROJECT}/test-data/eu/shops.tdg.vqmx`]: "[]",
    [`${PROJECT}/test-data/eu/plain.td.vqmx`]: "[]",
  };

  it("stores a nested choice as its display name below the base folder, and opens it again", async () => {
    const s = setup(GROUPS);
    const onFileChange = vi.fn();
    const { rerender } = render(
      <s.Providers>
        <SavedConfigPicker fileType={FileType.TEST_DATA_GROUP} baseDirectory="test-data" onFileChange={onFileChange} />
      </s.Providers>,
    );
    fireEvent.click(screen.getByText("Choose a saved Test Data Group config"));
    // A folder and a file of another kind cannot be chosen.
    expect(screen.queryByText("plain.td")).toBeNull();
    fireEvent.click(await rowOf("shops.tdg"));
    await waitFor(() => expect(selectButton().disabled).toBe(false));
    // Clicking the folder selects (and folds) it.
    fireEvent.click(await rowOf("eu"));
    await waitFor(() => expect(selectButton().disabled).toBe(true));
    fireEvent.click(await rowOf("eu"));
    fireEvent.click(await rowOf("shops.tdg"));
    await waitFor(() => expect(selectButton().disabled).toBe(false));
    fireEvent.click(selectButton());
    expect(onFileChange).toHaveBeenCalledWith("eu > shops");
    expect(screen.queryByTestId("file-picker-dialog")).toBeNull();

    rerender(
      <s.Providers>
        <SavedConfigPicker
          currentFile="eu > shops"
          fileType={FileType.TEST_DATA_GROUP}
          baseDirectory="test-data"
          onFileChange={onFileChange}
        />
      </s.Providers>,
    );
    fireEvent.click(screen.getByText("shops"));
    expect(s.onFileOpen).toHaveBeenCalledWith({
      name: "shops.tdg.vqmx",
      path: `${PROJECT}/test-data/eu/shops.tdg.vqmx`,
      type: FileType.TEST_DATA_GROUP,
    });
    fireEvent.click(screen.getByText("Remove file"));
    expect(onFileChange).toHaveBeenLastCalledWith(undefined);
  });

  it("Cancel keeps the choice; read-only offers no change", async () => {
    const s = setup(GROUPS);
    const onFileChange = vi.fn();
    const { rerender } = render(
      <s.Providers>
        <SavedConfigPicker fileType={FileType.TEST_DATA_GROUP} baseDirectory="test-data" onFileChange={onFileChange} />
      </s.Providers>,
    );
    fireEvent.click(screen.getByText("Choose a saved Test Data Group config"));
    fireEvent.click(await rowOf("users.tdg"));
    fireEvent.click(screen.getByText("Cancel"));
    expect(screen.queryByTestId("file-picker-dialog")).toBeNull();
    expect(onFileChange).not.toHaveBeenCalled();
    rerender(
      <s.Providers>
        <SavedConfigPicker
          currentFile="users"
          fileType={FileType.TEST_DATA_GROUP}
          baseDirectory="test-data"
          onFileChange={onFileChange}
          readOnly
        />
      </s.Providers>,
    );
    expect(screen.queryByText("Remove file")).toBeNull();
  });
});

describe("FilePickerDialog for folders", { timeout: 30000 }, () => {
  it("shows no files and picks a folder", async () => {
    const s = setup({ [`${PROJECT}/test-data/eu/shops.tdg.vqmx`]: "[]" });
    const onFileSelected = vi.fn();
    render(
      <s.Providers>
        <FilePickerDialog
          fileTypes={[FileType.DIR]}
          baseDirectory="test-data"
          onDismiss={vi.fn()}
          onFileSelected={onFileSelected}
        />
      </s.Providers>,
    );
    fireEvent.click(await rowOf("eu"));
    expect(screen.queryByText("shops.tdg")).toBeNull();
    await waitFor(() => expect(selectButton().disabled).toBe(false));
    fireEvent.click(selectButton());
    expect(onFileSelected.mock.calls[0][0]).toMatchObject({ path: `${PROJECT}/test-data/eu`, type: FileType.DIR });
  });
});

describe("ResourceFilePicker", { timeout: 30000 }, () => {
  const RES = `${PROJECT}/resources`;
  function mount(files: Record<string, string>, props: { importMode?: boolean } = {}) {
    const s = setup({ "/home/me/users.csv": "a,b\n", ...files });
    const onFileChange = vi.fn();
    render(
      <s.Providers>
        <ResourceFilePicker onFileChange={onFileChange} {...props} />
      </s.Providers>,
    );
    return { ...s, onFileChange };
  }
  const choose = () => fireEvent.click(screen.getByText("Choose a CSV File"));

  it("copies the chosen file into a new resources folder under its own name", async () => {
    const m = mount({});
    dialog.open.mockResolvedValueOnce("/home/me/users.csv");
    choose();
    await waitFor(() => expect(m.onFileChange).toHaveBeenCalledWith("users.csv"));
    expect(m.fs.text(`${RES}/users.csv`)).toBe("a,b\n");
    expect(dialog.open.mock.calls[0][0]).toMatchObject({
      title: "Choose csv file",
      filters: [{ name: "Data files", extensions: ["csv"] }],
    });
  });

  it("a cancelled dialog changes nothing; a failing one says so", async () => {
    const m = mount({});
    dialog.open.mockResolvedValueOnce(null).mockRejectedValueOnce(new Error("no portal"));
    choose();
    await waitFor(() => expect(dialog.open).toHaveBeenCalledTimes(1));
    choose();
    expect(await screen.findByText("The file dialog failed: no portal")).toBeTruthy();
    expect(m.onFileChange).not.toHaveBeenCalled();
    expect(m.fs.text(`${RES}/users.csv`)).toBeUndefined();
  });

  it("a taken name asks for another, refuses bad and taken ones, and adds the extension", async () => {
    const m = mount({ [`${RES}/users.csv`]: "old\n", [`${RES}/users2.csv`]: "older\n" });
    dialog.open.mockResolvedValueOnce("/home/me/users.csv");
    choose();
    expect(await screen.findByText("File name already exists. Enter a file name:")).toBeTruthy();
    const input = screen.getByPlaceholderText("Enter file name");
    for (const [typed, error] of [
      ["../escape", "File name must start with an alphabet"],
      ["a/b", "File name can only contain alphabets, numbers, _, -"],
      ["users2", "File name already exists"],
    ] as const) {
      fireEvent.change(input, { target: { value: typed } });
      fireEvent.click(screen.getByText("Save"));
      await waitFor(() => expect(screen.getByText(error, { exact: true })).toBeTruthy());
    }
    expect(m.onFileChange).not.toHaveBeenCalled();
    expect([...m.fs.files.keys()].filter((p) => p.startsWith(RES)).sort()).toEqual([
      `${RES}/users.csv`,
      `${RES}/users2.csv`,
    ]);
    fireEvent.change(input, { target: { value: "users-eu" } });
    fireEvent.click(screen.getByText("Save"));
    await waitFor(() => expect(m.onFileChange).toHaveBeenCalledWith("users-eu.csv"));
    expect(m.fs.text(`${RES}/users-eu.csv`)).toBe("a,b\n");
    expect(m.fs.text(`${RES}/users.csv`)).toBe("old\n");
    expect(screen.queryByTestId("resource-rename-dialog")).toBeNull();
  });

  it("a failed copy is shown and nothing is chosen", async () => {
    const m = mount({});
    m.fs.failWrites.set(joinPath(RES, "users.csv"), "ENOSPC: no space left on device");
    dialog.open.mockResolvedValueOnce("/home/me/users.csv");
    choose();
    expect(await screen.findByText(/^The file could not be copied: .*ENOSPC/)).toBeTruthy();
    expect(m.onFileChange).not.toHaveBeenCalled();
  });

  it("in import mode uses the file where it lies", async () => {
    const m = mount({}, { importMode: true });
    dialog.open.mockResolvedValueOnce("/home/me/users.csv");
    choose();
    await waitFor(() => expect(m.onFileChange).toHaveBeenCalledWith("/home/me/users.csv"));
    expect(await m.pfs.exists(RES)).toBe(false);
  });
});

describe("EnvironmentTagPicker", { timeout: 30000 }, () => {
  const ENV_FILE = {
    [`${PROJECT}/environment/environment.env.vqmx`]: JSON.stringify({
      environments: [
        { name: "staging", isLocal: false, appScripts: false },
        { name: "prod", isLocal: false, appScripts: false },
        { name: "local", isLocal: true, appScripts: false },
      ],
    }),
  };

  it("offers only the project's environments not used elsewhere, and takes no free text", async () => {
    const s = setup(ENV_FILE);
    const onChange = vi.fn();
    render(
      <s.Providers>
        <EnvironmentTagPicker selected={["staging"]} usedElsewhere={["prod"]} onChange={onChange} />
      </s.Providers>,
    );
    const input = screen.getByPlaceholderText("Input text to search environment");
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "pro" } });
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.blur(input);
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "o" } });
    await waitFor(() => expect(screen.queryAllByRole("option").map((o) => o.textContent)).toEqual(["local"]));
    fireEvent.mouseDown(screen.getByRole("option"));
    await waitFor(() => expect(onChange).toHaveBeenCalledWith(["staging", "local"]));
  });
});
