// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { bench, describe } from "vitest";
import { mapBrowserStackDevices, mapPCloudyDevices } from "../src/core/mobile/deviceCloud";
import { emptyProjectConfig } from "../src/core/project";
import { defaultUserPreferences } from "../src/core/preferences";
import { APP_DATA, PROJECT, fixtureProject } from "../src/core/testing/fixtureProject";
import { KitThemeProvider, registerKitIcons } from "../src/kit";
import MobileRunDialog from "../src/devices/profiles/MobileRunDialog";
import { filterOptions } from "../src/devices/profiles/SearchPicker";
import { ProjectContext, ProjectFsContext, UserPreferenceContext } from "../src/workspace/contexts";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const browserStack = Array.from({ length: 2000 }, (_, i) => ({
  device: `Device ${i}`,
  os: i % 2 ? "android" : "ios",
  os_version: `${10 + (i % 6)}.0`,
}));
const pCloudy = {
  result: {
    models: Array.from({ length: 2000 }, (_, i) => ({
      platform: i % 2 ? "android" : "ios",
      full_name: `Maker_${i}`,
      display_name: `Model ${i}`,
      manufacturer: `Maker ${i % 30}`,
      version: `${10 + (i % 6)}`,
    })),
  },
};
const options = mapPCloudyDevices(pCloudy, "android")
  .concat(mapPCloudyDevices(pCloudy, "ios"))
  .map((d) => ({ key: d.id, text: `${d.name} ${d.androidVersion ?? d.iosVersion}` }));

describe("device clouds (budget: a 2,000-device listing maps in under 50 ms)", () => {
  bench("map 2,000 BrowserStack devices", () => {
    mapBrowserStackDevices(browserStack, "android");
    mapBrowserStackDevices(browserStack, "ios");
  });
  bench("map 2,000 pCloudy models", () => {
    mapPCloudyDevices(pCloudy, "android");
    mapPCloudyDevices(pCloudy, "ios");
  });
  bench("filter 2,000 devices for one keystroke", () => {
    filterOptions(options, "maker 2");
  });
});

const files: Record<string, string> = {
  [`${PROJECT}/environment/environment.env.vqmx`]: JSON.stringify({
    environments: Array.from({ length: 50 }, (_, i) => ({ name: `env${i}`, isLocal: false, appScripts: false })),
    default: "env0",
  }),
};
for (let i = 0; i < 200; i++)
  files[`${PROJECT}/run-profile/p${i}.profile.vqmx`] = JSON.stringify({ testType: "web", parallelism: i % 10 });
files[`${PROJECT}/run-profile/default-web.profile.vqmx`] = JSON.stringify({ testType: "web", headless: true });

const host = document.createElement("div");
document.body.appendChild(host);
const root = createRoot(host);
const { pfs } = fixtureProject(files);
const project = { ...emptyProjectConfig(), id: "p1", path: PROJECT, automationTypes: ["web" as const, "api" as const] };
void APP_DATA;
registerKitIcons();

async function openDialog() {
  await act(async () => {
    root.render(
      <KitThemeProvider mode="dark">
        <ProjectFsContext.Provider value={pfs}>
          <ProjectContext.Provider value={project}>
            <UserPreferenceContext.Provider
              value={{
                userPreference: { ...defaultUserPreferences(), environment: "env3" },
                updateUserPreference: async () => undefined,
              }}
            >
              <MobileRunDialog testType="web" onDismiss={() => undefined} onRun={() => undefined} />
            </UserPreferenceContext.Provider>
          </ProjectContext.Provider>
        </ProjectFsContext.Provider>
      </KitThemeProvider>,
    );
  });
  for (let i = 0; i < 200 && !document.querySelector("[data-testid=run-profile-form]"); i++)
    await act(() => new Promise((r) => setTimeout(r, 1)));
  if (!document.querySelector("[data-testid=run-profile-form]")) throw new Error("the dialog did not open");
  await act(async () => root.render(<></>));
}

describe("configure and run (budget: open within 200 ms of the click)", () => {
  bench("open the dialog: 200 profiles, 50 environments", openDialog, { iterations: 20 });
});
