import { describe, expect, it } from "vitest";
import { commandsOver } from "../commands";
import { MemoryFileSystem } from "../memoryFileSystem";
import { ProjectFs } from "../projectFs";
import {
  attachmentsFolderOf,
  copyAttachments,
  isBareName,
  parseFeature,
  readFeatureFile,
  serializeFeature,
  storedAttachmentPath,
} from "./featureFile";

const EMPTY_TAIL =
  "^^^^attachments_start\n[\n\n]\n^^^^attachments_end\n\n\n\n^^^^unsaved_attachments_start\n[\n\n]\n^^^^unsaved_attachments_end\n>>testType: web";

const FULL = [
  ">>summary: Login: happy path\n\n",
  ">>maxTestCases: 12\n\n",
  '>>priorityBreakdown: {"high":4,"low":8}\n\n',
  "^^^^questions_start\nWhich browsers?\nIs SSO in scope?\n^^^^questions_end\n\n",
  '^^^^answers_start\n[\n{"question":"Which browsers?","answer":"Chrome"},\n{"question":"Is SSO in scope?","answer":"","ignore":true}\n]\n^^^^answers_end\n\n',
  "^^^^test_scope_start\nSign in\nSign out\n^^^^test_scope_end\n\n",
  "^^^^vqmx_notes_start\nfirst line\n\nsecond: line\n^^^^vqmx_notes_end\n\n",
  '^^^^attachments_start\n[\n{"type":"file","link":"plan.pdf"},\n{"type":"link","integrationType":"JIRA","payload":{"ticketId":"SHOP-1","includeChildren":true},"connectionId":3}\n]\n^^^^attachments_end\n\n\n\n',
  '^^^^unsaved_attachments_start\n[\n{"type":"file","link":"/tmp/a.png","payload":{"tempFile":true}}\n]\n^^^^unsaved_attachments_end\n',
  ">>testType: mobile",
].join("");

describe("feature text → record → text", () => {
  it.each([
    ["only a summary", ">>summary: Checkout\n\n\n\n\n\n\n\n\n\n\n\n\n\n" + EMPTY_TAIL],
    ["every member", FULL],
  ])("%s is byte-identical", (_name, text) => {
    const read = parseFeature(text);
    expect(read.success).toBe(true);
    if (read.success) expect(serializeFeature(read.data)).toBe(text);
  });

  it("reads every member, a value with ':' whole, maxTestCases as text", () => {
    const r = parseFeature(FULL);
    expect(r.success && r.data).toMatchObject({
      summary: "Login: happy path",
      maxTestCases: "12",
      priorityBreakdown: { high: 4, low: 8 },
      questions: ["Which browsers?", "Is SSO in scope?"],
      answers: [
        { question: "Which browsers?", answer: "Chrome" },
        { question: "Is SSO in scope?", answer: "", ignore: true },
      ],
      scope: ["Sign in", "Sign out"],
      notes: "first line\n\nsecond: line",
      testType: "mobile",
    });
  });

  it("a summary alone gives empty lists and the default type", () => {
    expect(parseFeature(">>summary: Checkout\n\n")).toEqual({
      success: true,
      data: {
        summary: "Checkout",
        notes: "",
        questions: [],
        answers: [],
        scope: [],
        attachments: [],
        unsavedAttachments: [],
        testType: "web",
      },
    });
  });

  it.each<[string, string, Record<string, unknown>]>([
    [
      "a scope without end marker runs to the end",
      "^^^^test_scope_start\na\n\nb\n>>x: y",
      { scope: ["a", "b", ">>x: y"] },
    ],
    ["the last summary wins", ">>summary: one\n>>summary: two", { summary: "two" }],
    ["a breakdown that does not parse is absent", ">>priorityBreakdown: {bad", { priorityBreakdown: undefined }],
    [
      "older files: the requirement-text and images blocks come before the saved attachments",
      '^^^^vqmx_spec_start\n<p>Req</p>\n<p>two</p>\n^^^^vqmx_spec_end\n^^^^vqmx_images_start\n[{"link":"a.png"},{"integrationType":"FIGMA","link":"https://img/1","imageId":"1:2","parentId":"KEY"}]\n^^^^vqmx_images_end\n^^^^attachments_start\n[{"type":"file","link":"b.pdf"}]\n^^^^attachments_end',
      {
        attachments: [
          { type: "text", payload: { content: "<p>Req</p>\n<p>two</p>" } },
          { type: "file", link: "a.png" },
          {
            type: "link",
            integrationType: "FIGMA",
            link: "https://img/1",
            payload: { imageId: "1:2", parentId: "KEY" },
          },
          { type: "file", link: "b.pdf" },
        ],
      },
    ],
  ])("%s", (_name, text, expected) => {
    const r = parseFeature(text);
    expect(r.success).toBe(true);
    if (r.success) for (const [k, v] of Object.entries(expected)) expect(r.data[k as keyof typeof r.data]).toEqual(v);
  });

  it("a JSON block that does not parse is the parse failure's message", () => {
    const r = parseFeature("^^^^answers_start\n[{oops\n^^^^answers_end");
    expect(r.success).toBe(false);
  });

  it("strips the editing flags when writing", () => {
    const text = serializeFeature({ attachments: [{ type: "file", link: "a.pdf", update: true, remove: false }] });
    expect(text).toContain('{"type":"file","link":"a.pdf"}');
  });
});

describe("attachments on disk", () => {
  const F = "/p/feature/login.feature.vqmx";
  const setup = (files: Record<string, string>) => {
    const fs = new MemoryFileSystem(files);
    return { fs, pfs: new ProjectFs({ fs, appDataDir: "/app", commands: commandsOver(async () => null) }) };
  };

  it("reads a missing file as 'File not present'", async () => {
    expect(await readFeatureFile(setup({}).pfs, F)).toEqual({ success: false, error: "File not present" });
  });

  it("copies report.pdf twice as report.pdf and report-1.pdf", async () => {
    const { fs, pfs } = setup({ [F]: "", "/home/u/report.pdf": "%PDF" });
    expect(await copyAttachments(pfs, F, ["/home/u/report.pdf", "/home/u/report.pdf"])).toEqual({
      success: true,
      data: ["report.pdf", "report-1.pdf"],
    });
    expect(attachmentsFolderOf(F)).toBe("/p/feature/__attachments_login");
    expect(fs.text("/p/feature/__attachments_login/report-1.pdf")).toBe("%PDF");
  });

  it("looks a picture up in the attachments folder, then the images folder; other files only in attachments", async () => {
    const { pfs } = setup({ "/p/feature/__images_login/old.png": "x", "/p/feature/__attachments_login/new.png": "y" });
    expect(await storedAttachmentPath(pfs, F, "new.png", true)).toEqual({
      success: true,
      data: "/p/feature/__attachments_login/new.png",
    });
    expect(await storedAttachmentPath(pfs, F, "old.png", true)).toEqual({
      success: true,
      data: "/p/feature/__images_login/old.png",
    });
    expect(await storedAttachmentPath(pfs, F, "old.png", false)).toEqual({
      success: true,
      data: "/p/feature/__attachments_login/old.png",
    });
  });

  it.each([
    ["a.pdf", true],
    ["../qzp.json", false],
    ["/etc/passwd", false],
    ["..", false],
    [".", false],
    ["a\\b", false],
    ["", false],
  ])("link %j is a bare name: %s", (link, bare) => {
    expect(isBareName(link)).toBe(bare);
  });
});
