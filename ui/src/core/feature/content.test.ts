import { describe, expect, it } from "vitest";
import { commandsOver } from "../commands";
import { MemoryFileSystem } from "../memoryFileSystem";
import { ProjectFs } from "../projectFs";
import type { AiDocumentReaders } from "../ai/readers";
import { type ContentSources, assembleFeatureContent, jiraRichText } from "./content";
import { type FeatureAttachment, emptyFeatureRecord, parseFeature } from "./featureFile";

const FEATURE = "/p/feature/login.feature.vqmx";
const ATT = "/p/feature/__attachments_login";

type Integ = ContentSources["integrations"];
const jiraConn = { id: 7, config_name: "Main", jira_url: "https://jira.test", jira_email: "me@test" };

function setup(files: Record<string, string | Uint8Array> = {}, integ: Partial<Integ> = {}) {
  const fs = new MemoryFileSystem();
  for (const [p, v] of Object.entries(files)) fs.put(p, v);
  const pfs = new ProjectFs({ fs, appDataDir: "/app", commands: commandsOver(async () => null) });
  const calls: string[] = [];
  const integrations: Integ = {
    imageToBase64: async (u) => (calls.push("b64 " + u), u.includes("good") ? "B64:" + u : undefined),
    fetchFigmaImageUrl: async (k, n) => (calls.push(`figma ${k} ${n}`), "https://figma.test/good/" + n),
    findJiraConnection: async (id) => (calls.push("conn " + String(id)), String(id) === "7" ? jiraConn : undefined),
    fetchJiraIssue: async (r) => (calls.push("issue " + r.issue_id), {}),
    fetchJiraAttachments: async (r) => (
      calls.push("att " + r.attachment_urls.join(",")),
      { success: true, encoded_contents: r.attachment_urls.map((u) => "J:" + u), content_types: [] }
    ),
    ...integ,
  };
  const readers: AiDocumentReaders = {
    pdfPictures: async () => [{ base64: "PDFPIC", type: "image/png" }],
    pdfText: async (b) => {
      const t = new TextDecoder().decode(b);
      if (t === "broken") throw new Error("Failed to read PDF text: bad header");
      return "pdf:" + t;
    },
    docxPictures: () => [{ base64: "DOCXPIC", type: "image/png" }],
    docxText: async (b) => "docx:" + new TextDecoder().decode(b),
  };
  const src: ContentSources = {
    pfs,
    integrations,
    readers,
    htmlToText: (h) => h.replace(/<[^>]*>/g, ""),
    htmlPictures: (h) => [...h.matchAll(/data:image\/png;base64,([^"]*)/g)].map((m) => m[1]),
  };
  return { fs, src, calls };
}

const feature = (attachments: FeatureAttachment[]) => ({ ...emptyFeatureRecord(), attachments });
const jira = (ticketId: string, connectionId: unknown = 7): FeatureAttachment => ({
  type: "link",
  integrationType: "JIRA",
  payload: { ticketId, includeChildren: false },
  connectionId: connectionId as number,
});
const figma: FeatureAttachment = {
  type: "link",
  integrationType: "FIGMA",
  link: "https://figma.test/expired/1:2",
  payload: { imageId: "1:2", parentId: "KEY" },
  connectionId: "c1",
};

describe("assembleFeatureContent errors", () => {
  const cases: {
    name: string;
    attachments: FeatureAttachment[];
    integ?: Partial<Integ>;
    errors: string[];
  }[] = [
    {
      name: "a stored picture that is missing",
      attachments: [{ type: "file", link: "gone.png" }],
      errors: [
        expect.stringMatching(
          /^Failed to process local image at path: \/p\/feature\/__attachments_login\/gone\.png — No such file/,
        ) as never,
      ],
    },
    {
      name: "a picture link that leaves the attachments folder",
      attachments: [{ type: "file", link: "../../secret.png" }],
      errors: ["Failed to process local image at path: ../../secret.png — Not an attachment name: ../../secret.png"],
    },
    {
      name: "a picture address the web service cannot convert",
      attachments: [{ type: "file", link: "https://pics.test/bad.png" }],
      errors: ["Error reading URL: https://pics.test/bad.png"],
    },
    {
      name: "a picture address whose conversion fails",
      attachments: [{ type: "file", link: "https://pics.test/x.png" }],
      integ: {
        imageToBase64: async () => {
          throw new Error("boom");
        },
      },
      errors: ["Error occurred while processing image URL: https://pics.test/x.png — boom"],
    },
    {
      name: "a PDF whose text cannot be read",
      attachments: [{ type: "file", link: "broken.pdf" }],
      errors: ["Failed to process PDF attachment broken.pdf: Failed to read PDF text: bad header"],
    },
    {
      name: "a Figma frame with no fresh address either",
      attachments: [figma],
      integ: { fetchFigmaImageUrl: async () => "" },
      errors: ["Error reading Figma screen for image ID: 1:2"],
    },
    {
      name: "a Figma frame whose fresh address fails",
      attachments: [figma],
      integ: {
        fetchFigmaImageUrl: async () => {
          throw new Error("403");
        },
      },
      errors: ["Error reading Figma screen for image ID: 1:2 - 403"],
    },
    {
      name: "a Jira ticket whose connection is gone",
      attachments: [jira("KES-1", 99)],
      errors: ["JIRA connection not found for connection ID: 99"],
    },
    {
      name: "a Jira ticket not in the answer",
      attachments: [jira("KES-2")],
      errors: ["JIRA ticket KES-2 not found"],
    },
    {
      name: "a Jira ticket answered with an error",
      attachments: [jira("KES-3")],
      integ: { fetchJiraIssue: async () => ({ "KES-3": { error: "not_found", message: "Issue does not exist" } }) },
      errors: ["Issue does not exist"],
    },
    {
      name: "a Jira call that throws without text",
      attachments: [jira("KES-4")],
      integ: {
        fetchJiraIssue: async () => {
          throw new Error("");
        },
      },
      errors: ["Failed to fetch JIRA ticket KES-4: Unknown error"],
    },
    {
      name: "every failure reported, in order",
      attachments: [{ type: "file", link: "gone.docx" }, jira("KES-5", 99)],
      errors: [
        expect.stringMatching(/^Failed to process DOCX attachment gone\.docx: No such file/) as never,
        "JIRA connection not found for connection ID: 99",
      ],
    },
  ];
  it.each(cases)("$name", async ({ attachments, integ, errors }) => {
    const { src } = setup({ [`${ATT}/broken.pdf`]: "broken" }, integ);
    const content = await assembleFeatureContent(feature(attachments), FEATURE, src);
    expect(content.errors).toEqual(errors);
  });

  it("a connection that is gone makes no issue request", async () => {
    const { src, calls } = setup();
    await assembleFeatureContent(feature([jira("KES-1", 99)]), FEATURE, src);
    expect(calls).toEqual(["conn 99"]);
  });
});

describe("assembleFeatureContent material", () => {
  it("joins text, pictures, answers and messages in attachment order", async () => {
    const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2]);
    const { src } = setup({
      [`${ATT}/spec.html`]: "<p>From HTML</p>",
      [`${ATT}/notes.txt`]: "plain notes",
      [`${ATT}/doc.docx`]: "D",
      [`${ATT}/a.pdf`]: "P",
      "/p/feature/__images_login/old.png": png,
    });
    const record = {
      ...feature([
        { type: "text", payload: { content: '<p>Req</p><img src="data:image/png;base64,EMB">' } },
        { type: "file", link: "spec.html" },
        { type: "file", link: "old.png" },
        { type: "file", link: "notes.txt" },
        { type: "file", link: "doc.docx" },
        { type: "file", link: "a.pdf" },
        { type: "message", payload: { message: "  " } },
        { type: "message", payload: { message: "Cover logout" } },
      ]),
      scope: ["Login", "Logout"],
      answers: [
        { question: "Q1", answer: "A1" },
        { question: "Q2", answer: "x", ignore: true },
        { question: "Q3", answer: "" },
      ],
    };
    const c = await assembleFeatureContent(record, FEATURE, src);
    expect(c.errors).toEqual([]);
    expect(c.scope).toBe("Login\nLogout");
    expect(c.answers).toEqual(["Q1 : A1", "Q2 : This question is not applicable, ignore it.", "Q3 : "]);
    expect(c.textContent).toBe("\nReq\nFrom HTML\nplain notes\ndocx:D\npdf:P\n");
    expect(c.images).toEqual(["EMB", "iVBORwEC", "DOCXPIC", "PDFPIC"]);
    expect(c.messages).toEqual(["Cover logout"]);
  });

  it("keeps a fresh Figma address and writes the feature again", async () => {
    const { src, fs } = setup({ [FEATURE]: "" });
    const c = await assembleFeatureContent(feature([figma]), FEATURE, src);
    expect(c.errors).toEqual([]);
    expect(c.images).toEqual(["B64:https://figma.test/good/1:2"]);
    expect(c.changed).toBe(true);
    const stored = parseFeature(fs.text(FEATURE) ?? "");
    expect(stored.success && stored.data.attachments[0].link).toBe("https://figma.test/good/1:2");
  });

  it("a Jira ticket adds its text, its linked issues and their pictures", async () => {
    const issue = {
      key: "KES-9",
      fields: {
        summary: "Sign in",
        description: {
          type: "doc",
          content: [{ type: "paragraph", content: [{ type: "text", text: "Users sign in." }] }],
        },
        comment: {
          comments: [
            { body: { content: [{ content: [{ text: "First" }] }] } },
            { body: { content: [] } },
            { body: { content: [{ content: [{ text: "Second" }] }] } },
          ],
        },
        attachment: [
          { mimeType: "image/PNG", content: "https://jira.test/a.png" },
          { mimeType: "application/pdf", content: "https://jira.test/b.pdf" },
        ],
      },
      linked_issues: [
        {
          key: "KES-10",
          fields: { summary: "Linked", description: "Plain" },
          comments: [{ body: "as is" }],
          attachments: [{ content_url: "https://jira.test/c.jpg" }],
        },
      ],
    };
    const { src, calls } = setup({}, { fetchJiraIssue: async () => ({ "KES-9": issue }) });
    const c = await assembleFeatureContent(feature([jira("KES-9")]), FEATURE, src);
    expect(c.errors).toEqual([]);
    expect(c.textContent).toBe(
      "\n" +
        "Main Ticket Summary: KES-9\nSign in\n\nMain Ticket Description: KES-9\nUsers sign in.\n\n" +
        "Main Ticket Comments: KES-9\nFirst\nSecond\n\n" +
        "Linked Issue Summary KES-10\nLinked\n\nLinked Issue Description KES-10\nPlain\n\n" +
        "Linked Issue Comments KES-10\nas is\n\n---\n\n",
    );
    expect(c.images).toEqual(["J:https://jira.test/a.png", "J:https://jira.test/c.jpg"]);
    expect(calls).toContain("att https://jira.test/a.png");
  });
});

describe("jiraRichText", () => {
  const doc = (...content: unknown[]) => ({ type: "doc", content });
  const p = (...content: unknown[]) => ({ type: "paragraph", content });
  const t = (text: string) => ({ type: "text", text });
  it.each([
    ["plain text as it is", "already plain", "already plain"],
    ["nothing", undefined, ""],
    ["an object without content", { type: "doc" }, ""],
    ["paragraphs two breaks apart", doc(p(t("a")), p(t("b"))), "a\n\nb"],
    ["a hard break", doc(p(t("a"), { type: "hardBreak" }, t("b"))), "a\nb"],
    ["a heading", doc({ type: "heading", content: [t("H")] }, p(t("x"))), "H\n\nx"],
    [
      "list items bulleted",
      doc({
        type: "bulletList",
        content: [
          { type: "listItem", content: [p(t("one"))] },
          { type: "listItem", content: [p(t("two"))] },
        ],
      }),
      "\u2022 one\n\n\u2022 two",
    ],
    ["empty paragraphs collapse", doc(p(t("a")), p(), p(), p(t("b"))), "a\n\nb"],
  ])("%s", (_name, value, expected) => {
    expect(jiraRichText(value)).toBe(expected);
  });
  it("a walk that fails gives the value's JSON", () => {
    const bad = { type: "doc", content: [null] };
    expect(jiraRichText(bad)).toBe(JSON.stringify(bad));
  });
});
