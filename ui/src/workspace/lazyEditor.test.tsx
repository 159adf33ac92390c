// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, test } from "vitest";
import type { FileEntry } from "../core/fileTypes";
import { KitThemeProvider, registerKitIcons } from "../kit";
import { type EditorProps, lazyEditor } from "./editorRegistry";

afterEach(cleanup);
registerKitIcons();

const file: FileEntry = { name: "a", path: "/p/a", type: "TEST_DATA" as FileEntry["type"] };
const Loaded = ({ file: f }: EditorProps) => <span data-testid="loaded">{f.path}</span>;

/** A module load the test answers by hand, counting how often it was started. */
function heldModule() {
  const m = { starts: 0, answer: (_ok: boolean) => undefined as void };
  const load = () =>
    new Promise<{ default: typeof Loaded }>((resolve, reject) => {
      m.starts++;
      m.answer = (ok) => (ok ? resolve({ default: Loaded }) : reject(new Error("chunk missing")));
    });
  return { m, load };
}

const mount = (Editor: ReturnType<typeof lazyEditor>) =>
  render(
    <KitThemeProvider mode="dark">
      <Editor file={file} />
    </KitThemeProvider>,
  );

describe("lazyEditor", () => {
  test("a preloaded module draws at once; preload and drawing share one load", async () => {
    const { m, load } = heldModule();
    const Editor = lazyEditor(load);
    const preloaded = Editor.preload();
    mount(Editor).unmount();
    await act(async () => m.answer(true));
    await preloaded;
    mount(Editor);
    // Drawn in the first render, without a spinner between.
    expect(screen.getByTestId("loaded").textContent).toBe("/p/a");
    expect(screen.queryByTestId("editor-spinner")).toBeNull();
    expect(m.starts).toBe(1);
  });

  test("a failed load shows its error; the next opening loads again", async () => {
    const { m, load } = heldModule();
    const Editor = lazyEditor(load);
    const first = mount(Editor);
    expect(screen.getByTestId("editor-spinner")).toBeTruthy();
    await act(async () => m.answer(false));
    expect(await screen.findByText(/The editor could not be loaded: chunk missing/)).toBeTruthy();
    first.unmount();
    mount(Editor);
    await act(async () => m.answer(true));
    expect(await screen.findByTestId("loaded")).toBeTruthy();
    expect(m.starts).toBe(2);
  });
});
