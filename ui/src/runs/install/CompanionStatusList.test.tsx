// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import { KitThemeProvider, registerKitIcons } from "../../kit";
import { emit } from "../../platform/events";
import CompanionStatusList from "./CompanionStatusList";
import { followDownloads } from "./downloads";

afterEach(cleanup);
registerKitIcons();

const rows = [
  { dependency: "recorder", status: "Installed", completed: false },
  { dependency: "cli", status: "Downloading", completed: false },
  { dependency: "qzp-vector-db", status: "Install failed", completed: false },
];

const rowText = (dependency: string) =>
  (document.querySelector(`[data-dependency="${dependency}"]`) as HTMLElement).textContent;

test("a download that began before the list was shown gets its percentage; the end drops it", async () => {
  await followDownloads();
  emit("download-status", { status: "in-progress", id: "KE" });
  emit("download-progress", { percentage: 12.3456, id: "KE" });
  render(
    <KitThemeProvider mode="dark">
      <CompanionStatusList dependencies={rows} />
    </KitThemeProvider>,
  );
  expect(rowText("cli")).toBe("cliDownloading12.35%");
  expect(rowText("recorder")).toBe("recorderInstalled");
  expect(rowText("qzp-vector-db")).toBe("qzp-vector-dbInstall failed");
  act(() => emit("download-progress", { percentage: 10, id: "KE" }));
  expect(screen.getByTestId("companion-percentage").textContent).toBe("12.35%");
  act(() => emit("download-status", { status: "completed", id: "KE" }));
  expect(screen.queryByTestId("companion-percentage")).toBeNull();
});

test("an empty list renders nothing", () => {
  const { container } = render(<CompanionStatusList dependencies={[]} />);
  expect(container.innerHTML).toBe("");
});
