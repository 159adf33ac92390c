// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { readEnvironmentFile, readSiteUrl } from "../../core/constants";
import { PROJECT, fixtureProject } from "../../core/testing/fixtureProject";
import { KitThemeProvider, registerKitIcons } from "../../kit";
import { RecordedConstantsDialog } from "./RecordedConstantsDialog";

afterEach(cleanup);
registerKitIcons();

const HINT = "Save environment urls for future test case execution.";
const ENVIRONMENTS = `${PROJECT}/environment/environment.env.vqmx`;

function show(hasEnvironment: boolean, urls: string[], others: string[] = []) {
  const project = fixtureProject();
  const onSave = vi.fn();
  render(
    <KitThemeProvider mode="light">
      <RecordedConstantsDialog
        pfs={project.pfs}
        projectDir={PROJECT}
        urls={urls}
        others={others}
        hasEnvironment={hasEnvironment}
        onSave={onSave}
        onClose={() => undefined}
      />
    </KitThemeProvider>,
  );
  return { ...project, onSave };
}

describe("RecordedConstantsDialog", () => {
  it.each<[string, boolean, string[], string]>([
    ["no environment", false, ["https://shop.test/"], "Enter environment details:"],
    ["an environment and URLs", true, ["https://shop.test/"], "Configure URL Constants"],
    ["an environment and other values only", true, [], "Save the Values as Constants for Reusing"],
  ])("opens on the stage the project needs: %s", (_name, hasEnvironment, urls, title) => {
    show(hasEnvironment, urls, ["admin"]);
    expect(screen.getByText(title)).toBeTruthy();
    expect(screen.queryByText(HINT) !== null).toBe(!hasEnvironment);
  });

  it("asks for an environment with the first URL as its site, saves it and goes on to the URLs", async () => {
    const { pfs } = show(false, ["https://shop.test/cart", "https://shop.test/"]);
    expect(screen.getByText(HINT)).toBeTruthy();
    expect(screen.getByDisplayValue("https://shop.test/cart")).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText("Enter name"), { target: { value: "staging" } });
    fireEvent.click(screen.getByText("Save"));
    await waitFor(() => expect(screen.getByText("Configure URL Constants")).toBeTruthy());
    const saved = await readEnvironmentFile(pfs, PROJECT);
    expect(saved.success && saved.data.environments.map((e) => e.name)).toEqual(["staging"]);
    expect(await readSiteUrl(pfs, PROJECT, "staging")).toBe("https://shop.test/cart");
  });

  it("skipping the environment with nothing else to name saves the recording plainly", () => {
    const { fs, onSave } = show(false, []);
    fireEvent.click(screen.getByText("Skip"));
    expect(onSave).toHaveBeenCalledWith({ urls: [], constants: [], constantFile: "" });
    expect(fs.files.has(ENVIRONMENTS)).toBe(false);
  });
});
