// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { commandsOver } from "../core/commands";
import { emptyProjectConfig } from "../core/project";
import { PROJECT, fixtureProject } from "../core/testing/fixtureProject";
import { KitThemeProvider, registerKitIcons } from "../kit";
import { checkSiteUrl } from "../kit/siteCheck";
import { EnvDownDialog } from "./EnvDownDialog";
import { environmentDown } from "./environmentApp";

afterEach(cleanup);
registerKitIcons();

const url = (value: string) => ({ name: "SITE_URL", type: "url", value });
const FILES = {
  [`${PROJECT}/global-data/urls.const.vqmx`]: JSON.stringify([
    { environments: ["default"], isDefault: true, constants: [url("http://shop.test")] },
    { environments: ["local"], isDefault: false, constants: [url("http://127.0.0.1:3000")] },
  ]),
  [`${PROJECT}/environment/environment.env.vqmx`]: JSON.stringify({
    environments: [{ name: "local", isLocal: true }, { name: "staging" }],
    default: "local",
  }),
};

/** A project whose `proxy_request` answers from a script (the last answer repeats). */
function scripted(answers: boolean[]) {
  const asked: string[] = [];
  const commands = commandsOver(async (cmd, args) => {
    if (cmd !== "proxy_request") return null;
    asked.push(String(args.url));
    return answers.length > 1 ? answers.shift() : answers[0];
  });
  const { pfs } = fixtureProject(FILES);
  const project = { ...emptyProjectConfig(), path: PROJECT };
  return { env: { pfs, commands, project }, asked };
}

describe("the environment check before a run", { timeout: 30000 }, () => {
  it.each([
    ["local", [true], undefined],
    ["local", [false], { isLocal: true, address: "http://127.0.0.1:3000" }],
    ["staging", [false], { isLocal: false, address: "http://shop.test" }],
  ])("%s answering %j", async (environment, answers, expected) => {
    const { env, asked } = scripted(answers);
    const down = await environmentDown(env, environment);
    expect(down && { isLocal: down.isLocal, address: down.status.address }).toEqual(expected);
    expect(asked).toEqual([environment === "local" ? "http://127.0.0.1:3000" : "http://shop.test"]);
  });

  function mount(environment: string, answers: boolean[], appPath?: string) {
    const { env, asked } = scripted(answers);
    const startApp = vi.fn(async () => ({ success: true }));
    const onRun = vi.fn();
    const recheck = () => checkSiteUrl(env.pfs, PROJECT, environment, env.commands);
    return {
      asked,
      startApp,
      onRun,
      show: async () => {
        const check = await environmentDown(env, environment, recheck);
        render(
          <KitThemeProvider mode="light">
            <EnvDownDialog
              check={check!}
              recheck={recheck}
              appPath={appPath}
              startApp={startApp}
              onRun={onRun}
              onDismiss={() => undefined}
              waitOptions={{ delayMs: 1 }}
            />
          </KitThemeProvider>,
        );
      },
    };
  }
  const message = () => screen.getByTestId("env-down-message").textContent;

  it("a local app started from the dialog brings the site back up, and the run goes ahead", async () => {
    const m = mount("local", [false, false, false, true], "/apps/shop");
    await m.show();
    expect(message()).toBe("Environment local is down!!(The SITE_URL http://127.0.0.1:3000 is not reachable)");
    expect(screen.getByTestId("env-down-status").textContent).toBe("DOWN");
    expect(screen.getByTestId("env-down-run").textContent).toContain("Ignore and Run");
    fireEvent.click(screen.getByTestId("env-down-start-app"));
    await waitFor(() => expect(message()).toBe("Environment local is back up!!You can run test(s) now!"));
    expect(m.startApp).toHaveBeenCalledTimes(1);
    expect(m.asked.length).toBe(4);
    expect(screen.getByTestId("env-down-status").textContent).toBe("UP");
    expect(screen.queryByTestId("env-down-start-app")).toBeNull();
    fireEvent.click(screen.getByTestId("env-down-run"));
    expect(m.onRun).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a local environment without an app folder", "local", undefined],
    ["a hosted environment", "staging", "/apps/shop"],
  ])("%s offers no Start App", async (_name, environment, appPath) => {
    const m = mount(environment, [false], appPath);
    await m.show();
    expect(screen.queryByTestId("env-down-start-app")).toBeNull();
    expect(screen.queryByTestId("env-down-status") === null).toBe(environment === "staging");
    fireEvent.click(screen.getByTestId("env-down-run"));
    expect(m.onRun).toHaveBeenCalledTimes(1);
  });
});
