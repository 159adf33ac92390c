import { beforeEach, describe, expect, it, vi } from "vitest";
import type { AiClient } from "../core/ai/socket";
import { commandsOver } from "../core/commands";
import { CompanionProgram } from "../core/companions";
import { MemoryFileSystem } from "../core/memoryFileSystem";
import { ProjectFs } from "../core/projectFs";
import { assignRecordedElements } from "../core/recording/elements";
import type { RecordedEvent } from "../core/recording/model";
import { normalizeRecordedEvents } from "../core/recording/normalize";
import { type WizardEnv, analyseSite, runWebDump, snapshotNameOf } from "./wizardIo";

const PROJECT = "/work/shop";
// The failures these tests provoke are logged; the log is not what is checked.
beforeEach(() => void vi.spyOn(console, "error").mockImplementation(() => undefined));
const DATA = "/data/app";

function setup(lines: string[] = [], opts: { close?: boolean; files?: Record<string, string> } = {}) {
  const fs = new MemoryFileSystem({ [`${PROJECT}/qzp.json`]: '{"id":"p-7"}', ...opts.files });
  const pfs = new ProjectFs({ fs, appDataDir: DATA, commands: commandsOver(async () => null) });
  const spawned: { program: string; args: string[]; cwd?: string }[] = [];
  let killed = 0;
  const answers: unknown[] = [];
  const requests: unknown[] = [];
  const env: WizardEnv = {
    pfs,
    project: {
      id: "p-7",
      path: PROJECT,
      name: "Shop",
      automationTypes: ["web"],
      testCaseManagementConfig: {},
      mode: "native",
    },
    appCacheDir: "/cache",
    tempDir: "/tmp",
    debug: false,
    spawn: async (program, args, handlers, cwd) => {
      spawned.push({ program, args, cwd });
      setTimeout(() => {
        for (const l of lines) handlers.onStdout(l);
        if (opts.close !== false) handlers.onClose();
      }, 0);
      return {
        success: true,
        data: { id: "c", pid: 1, write: async () => undefined, kill: async () => void killed++ },
      };
    },
    appendDebugLog: async () => undefined,
    random: { int: () => 1, id: (n) => "q".repeat(n) },
    now: () => 0,
    ai: {
      aiSocketAsk: async () => ({}),
      aiSocketRequest: (async (_path: string, chunks: readonly unknown[], onAnswer: (a: unknown) => void) => {
        requests.push(...chunks);
        for (const a of answers) onAnswer(a);
      }) as unknown as AiClient["aiSocketRequest"],
    },
    uuid: () => "req-1",
    parse: () => [],
    dumpChecks: { count: 3, intervalMs: 5 },
  };
  return { env, fs, spawned, answers, requests, killed: () => killed };
}

describe("runWebDump", () => {
  it.each([
    [
      "the dump after the libraries",
      ["[[1]] Setting up libraries ... [END]", '[WEB-DUMP-DATA-RESULT] {"html":"<p>"}'],
      true,
      { success: true, data: { html: "<p>" } },
      [2, 3],
    ],
    [
      "a runner that ends without a dump",
      ["[[1]] Setting up libraries ... [END]"],
      true,
      { success: false, error: "Error during analysis. Please check the URL and try again." },
      [2],
    ],
  ])("%s", async (_name, lines, close, outcome, stages) => {
    const { env, spawned } = setup(lines, { close });
    const seen: number[] = [];
    expect(await runWebDump(env, "http://shop.test/", (s) => seen.push(s))).toEqual(outcome);
    expect(seen).toEqual(stages);
    expect(spawned[0].program).toBe(CompanionProgram.CLI);
    expect(spawned[0].args.slice(0, 2)).toEqual(["--debug", "true"]);
    expect(spawned[0].args.slice(-3)).toEqual(["dump-web-data", "--url", "http://shop.test/"]);
    expect(spawned[0].cwd).toBe(`${DATA}/.dependencies`);
  });

  it("stops after its checks when nothing arrives, and ends the runner", async () => {
    const { env, killed } = setup([], { close: false });
    const r = await runWebDump(env, "http://shop.test/", () => undefined);
    expect(r.success).toBe(false);
    expect(killed()).toBe(1);
  });
});

const T0 = 1_700_000_000_000;
const recordingOf = (events: RecordedEvent[]) =>
  assignRecordedElements({
    actions: normalizeRecordedEvents(events),
    project: { pageDir: `${PROJECT}/page`, testType: "web", pages: [] },
    random: { int: () => 1, id: (n) => "q".repeat(n) },
  });

describe("analyseSite", () => {
  const events: RecordedEvent[] = [
    {
      action: "click",
      target: "#user-1",
      locatorType: "CSS",
      backupLocators: [{ locatorType: "CSS", locator: "[name=user]" }],
      name: "user",
      page: "Login",
      time: T0,
    },
    { action: "click", target: "#menu", locatorType: "CSS", name: "Menu", page: "Login", time: T0 + 1000 },
    { action: "click", target: "#menu", locatorType: "CSS", name: "Menu", page: "Cart", time: T0 + 2000 },
  ];

  it("saves the recording under a free name, with the unplaced elements in the common component", async () => {
    const { env, fs, answers, requests } = setup([], {
      files: {
        [`${PROJECT}/test/web/Checkout.web.tc.vqmx`]: ">>summary: earlier\n\n",
        [`${PROJECT}/project-preferences/locator.preference.vqmx`]: JSON.stringify({
          ignoreLocators: { attributes: [] },
        }),
      },
    });
    answers.push(
      { success: true, type: "dom_analysis", data: { dynamicAttributes: ["id"], classNameRegex: [] } },
      { success: true, type: "summary_of_website", summary: "Shop" },
      { success: true, type: "test_cases", test_cases: [{ label: "Pay by card", summary: "Pays", detailedSteps: [] }] },
      { success: true, type: "test_case_name", test_case_name: "Checkout" },
    );
    const stages: number[] = [];
    const r = await analyseSite(env, recordingOf(events), [], (s) => stages.push(s));
    expect(r.success && r.data.testFile.path).toBe(`${PROJECT}/test/web/Checkout_1.web.tc.vqmx`);
    expect(stages.at(-1)).toBe(7);
    expect(requests).toEqual([{ project_id: "p-7", request_id: "req-1", images: {}, attributes: {}, classList: [] }]);
    const test = fs.text(`${PROJECT}/test/web/Checkout_1.web.tc.vqmx`)!;
    expect(test).toContain("{{web > Common > Menu}}");
    expect(fs.text(`${PROJECT}/page/web/Common.component.vqmx`)).toContain("==Menu;CSS;#menu;");
    // "id" was ignored by the analysis before the save: the backup became the main locator.
    expect(fs.text(`${PROJECT}/page/web/Login.page.vqmx`)).toContain("==user;CSS;[name=user];");
    expect(JSON.parse(fs.text(`${PROJECT}/summary.json`)!)).toEqual({ summary: "Shop" });
    expect(fs.text(`${PROJECT}/test/web/Pay_by_card.web.tc.vqmx`)).toContain("Pays");
  });

  it.each([
    [{ success: false, error: "quota" }, "Something went wrong during analysis. Please try again."],
    [
      { sucess: false, message: "Could not connect to AI server." },
      "AI analysis failed. Please try again or contact support.",
    ],
  ])("a failed answer %j fails the step and saves nothing", async (answer, error) => {
    const { env, fs, answers } = setup();
    answers.push(answer, { success: true, type: "test_case_name", test_case_name: "X" });
    expect(await analyseSite(env, recordingOf(events), [], () => undefined)).toEqual({ success: false, error });
    expect(fs.text(`${PROJECT}/test/web/X.web.tc.vqmx`)).toBeUndefined();
  });

  it("without a name answer the recording is still kept, as FirstTest", async () => {
    const { env, fs } = setup();
    const r = await analyseSite(env, recordingOf(events), [], () => undefined);
    expect(r.success).toBe(true);
    expect(fs.text(`${PROJECT}/test/web/FirstTest.web.tc.vqmx`)).toContain("--Click on--");
  });
});

describe("snapshotNameOf", () => {
  const dir = "/data/.target/p-7/autoheal_snaps";
  it.each([
    [`${dir}/shot1.png`, "shot1"],
    ["shot2", "shot2"],
    ["../../etc/passwd", undefined],
    [undefined, undefined],
  ])("%s", (shot, name) => {
    expect(snapshotNameOf(shot, dir)).toBe(name);
  });
});
