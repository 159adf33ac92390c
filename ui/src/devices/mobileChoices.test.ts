import { afterEach, describe, expect, test } from "vitest";
import { mobileChoicesOf } from "../core/mobile/vocabulary";
import { emptyProjectConfig } from "../core/project";
import { fixtureProject } from "../core/testing/fixtureProject";
import { setTransport } from "../platform/transport";
import { fillSlots, slots } from "../workspace";
import { setHostFacts } from "./host";
import { loadMobileChoices } from "./mobileChoices";

const report = {
  ios: {
    runtimes: [{ id: "r18", name: "iOS 18.1", version: "18.1" }, { id: "r17" }, { name: "no id" }],
    models: [
      { id: "m16", name: "iPhone 16" },
      { id: "m15", name: "" },
    ],
  },
};

describe("mobile settings choices", () => {
  test.each([
    { what: "no report", report: undefined, runtimes: [], models: [] },
    { what: "a report that is not a list", report: { ios: { runtimes: "x", models: 3 } }, runtimes: [], models: [] },
    {
      what: "runtimes and models by name, unknown names as iOS and iPhone, entries without id left out",
      report,
      runtimes: [
        { key: "r18", text: "iOS 18.1" },
        { key: "r17", text: "iOS" },
      ],
      models: [
        { key: "m16", text: "iPhone 16" },
        { key: "m15", text: "iPhone" },
      ],
    },
  ])("$what", ({ report: r, runtimes, models }) => {
    const c = mobileChoicesOf(r as never);
    expect([c.iosRuntimes, c.iosModels]).toEqual([runtimes, models]);
    expect(c.androidVersions[0]).toEqual({ key: "16", text: "16 (Baklava) BETA" });
    expect(c.androidModels.find((m) => m.key === "pixel_7")?.text).toBe("Pixel 7");
  });

  afterEach(() => setTransport(null));

  test.each([
    { platform: "linux", asked: [], runtimes: [] },
    { platform: "darwin", asked: [["setup-mobile", "check", "--os", "ios"]], runtimes: ["r18", "r17"] },
  ])("on $platform the runner's setup check is asked $asked.length times", async ({ platform, asked, runtimes }) => {
    setHostFacts(async () => ({ platform, arch: "arm64" }));
    const argv: string[][] = [];
    setTransport({
      async call(cmd, args) {
        if (cmd === "shell|path.appCacheDir") return "/cache";
        if (cmd === "shell|path.appDataDir") return "/data";
        if (cmd === "shell|command.execute") {
          argv.push(args.args as string[]);
          return { code: 0, signal: null, stdout: `[[QZP-Mobile-Dependencies]] ${JSON.stringify(report)}`, stderr: "" };
        }
        throw new Error(`unexpected ${cmd}`);
      },
    });
    const { pfs } = fixtureProject();
    const before = slots.activeRunEnv;
    fillSlots({ activeRunEnv: async () => ({ pfs, debug: false }) });
    const choices = await loadMobileChoices({ ...emptyProjectConfig(), path: "/work/proj" }).finally(() =>
      fillSlots({ activeRunEnv: before }),
    );
    expect(choices.iosRuntimes?.map((r) => r.key)).toEqual(runtimes);
    expect(argv.map((a) => a.filter((x) => ["setup-mobile", "check", "--os", "ios"].includes(x)))).toEqual(asked);
  });
});
