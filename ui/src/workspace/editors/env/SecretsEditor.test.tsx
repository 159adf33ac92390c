// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { type Commands, commandsOver } from "../../../core/commands";
import { FileType } from "../../../core/fileTypes";
import { PROJECT, fixtureProject } from "../../../core/testing/fixtureProject";
import { CommandsContext, registerKitIcons } from "../../../kit";
import { FileErrorContext, ProjectContext, ProjectFsContext } from "../../contexts";
import { emptyProjectConfig } from "../../../core/project";
import { CellEditor, SECRET_MASK } from "../../../kit/CellEditor";
import { SecretsEditor } from "./ConstantsEditors";

afterEach(cleanup);
registerKitIcons();

/** A command port that records every call; protected text is "enc:" + reversed text + ":" + call number. */
function recordingPort() {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  let n = 0;
  const commands: Commands = commandsOver(async (cmd, args) => {
    calls.push({ cmd, args });
    const secret = String(args.secret);
    if (cmd === "encrypt_secret") return `enc:${[...secret].reverse().join("")}:${++n}`;
    if (cmd === "decrypt_secret") return [...secret.split(":")[1]].reverse().join("");
    return null;
  });
  return { commands, calls };
}

describe("secret cell", { timeout: 30000 }, () => {
  function mount(value: string) {
    const port = recordingPort();
    const onUpdate = vi.fn<(v: string) => void>();
    render(
      <CommandsContext.Provider value={port.commands}>
        <CellEditor cellType="value" value={value} isSecrets onUpdate={onUpdate} ariaLabel="Value 1" />
      </CommandsContext.Provider>,
    );
    return { ...port, onUpdate };
  }

  it("is masked, reveals through decrypt, and an unchanged reveal writes nothing", async () => {
    const { calls, onUpdate } = mount("enc:terces:7");
    expect(screen.getByTestId("secret-mask").textContent).toBe(SECRET_MASK);
    expect(screen.queryByDisplayValue("secret")).toBeNull();
    fireEvent.click(screen.getByTestId("secret-mask"));
    const input = (await screen.findByDisplayValue("secret")) as HTMLInputElement;
    expect(calls).toEqual([{ cmd: "decrypt_secret", args: { secret: "enc:terces:7" } }]);
    fireEvent.blur(input);
    await waitFor(() => expect(screen.getByTestId("secret-mask")).toBeTruthy());
    expect(onUpdate).not.toHaveBeenCalled();
    expect(calls.map((c) => c.cmd)).toEqual(["decrypt_secret"]);
  });

  it("commits only protected text", async () => {
    const { calls, onUpdate } = mount("enc:terces:7");
    fireEvent.click(screen.getByTestId("secret-mask"));
    const input = await screen.findByDisplayValue("secret");
    fireEvent.change(input, { target: { value: "new-pass" } });
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(onUpdate).toHaveBeenCalledTimes(1));
    expect(onUpdate).toHaveBeenCalledWith("enc:ssap-wen:1");
    expect(calls[1]).toEqual({ cmd: "encrypt_secret", args: { secret: "new-pass" } });
  });

  it("an empty cell takes a typed value without revealing, and refuses a blank one", async () => {
    const { calls, onUpdate } = mount("");
    const input = screen.getByLabelText("Value 1");
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.change(input, { target: { value: "  " } });
    fireEvent.keyDown(input, { key: "Enter" });
    await screen.findByTestId("cell-error");
    expect(onUpdate).not.toHaveBeenCalled();
    fireEvent.change(input, { target: { value: "abc" } });
    fireEvent.blur(input);
    await waitFor(() => expect(onUpdate).toHaveBeenCalledWith("enc:cba:1"));
    expect(calls.map((c) => c.cmd)).toEqual(["encrypt_secret"]);
  });
});

describe("SecretsEditor", { timeout: 30000 }, () => {
  it("writes the encrypted text, never the clear one", async () => {
    const path = `${PROJECT}/global-data/secrets/keys.secrets.vqmx`;
    const { fs, pfs } = fixtureProject({ [path]: "" });
    const port = recordingPort();
    const setFileError = vi.fn();
    render(
      <CommandsContext.Provider value={port.commands}>
        <ProjectContext.Provider value={{ ...emptyProjectConfig(), path: PROJECT }}>
          <ProjectFsContext.Provider value={pfs}>
            <FileErrorContext.Provider value={{ fileError: undefined, setFileError }}>
              <SecretsEditor file={{ name: "keys.secrets.vqmx", path, type: FileType.SECRETS }} />
            </FileErrorContext.Provider>
          </ProjectFsContext.Provider>
        </ProjectContext.Provider>
      </CommandsContext.Provider>,
    );
    const name = await screen.findByLabelText("Name 1");
    fireEvent.change(name, { target: { value: "apiKey" } });
    fireEvent.blur(name);
    await waitFor(() => expect(fs.text(path)).toContain('"apiKey"'));
    const value = screen.getByLabelText("Value 1");
    fireEvent.change(value, { target: { value: "hunter2" } });
    fireEvent.keyDown(value, { key: "Enter" });
    await waitFor(() => expect(fs.text(path)).toContain("enc:2retnuh:1"));
    expect(fs.text(path)).not.toContain("hunter2");
    expect(JSON.parse(fs.text(path) ?? "")).toEqual([
      {
        environments: ["default"],
        isDefault: true,
        constants: [{ name: "apiKey", type: "text", value: "enc:2retnuh:1" }],
      },
    ]);
    expect(await screen.findByTestId("secret-mask")).toBeTruthy();
    expect(setFileError).not.toHaveBeenCalled();
  });

  it("a file that does not parse shows its error and is not written", async () => {
    const path = `${PROJECT}/global-data/secrets/bad.secrets.vqmx`;
    const { fs, pfs } = fixtureProject({ [path]: "{oops" });
    render(
      <ProjectFsContext.Provider value={pfs}>
        <SecretsEditor file={{ name: "bad.secrets.vqmx", path, type: FileType.SECRETS }} />
      </ProjectFsContext.Provider>,
    );
    expect(await screen.findByTestId("editor-read-error")).toBeTruthy();
    expect(fs.text(path)).toBe("{oops");
  });
});
