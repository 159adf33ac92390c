import { describe, expect, it } from "vitest";
import type { FeatureAttachment } from "../../core/feature/featureFile";
import type { JiraIssueRequest } from "../../core/web/integrations";
import {
  FIGMA_DUPLICATE,
  attachmentIcon,
  attachmentLabel,
  attachmentTooltip,
  figmaDuplicates,
  fileTileName,
  firstTwoLines,
  issueOfAnswer,
  issueView,
  linkedTypeOf,
  pickJiraTickets,
  tilePlainText,
} from "./attachmentKinds";

const figma: FeatureAttachment = {
  type: "link",
  integrationType: "FIGMA",
  link: "https://img/1.png",
  payload: { imageId: "1:2", parentId: "KEY" },
  connectionId: "c1",
};
const jira: FeatureAttachment = {
  type: "link",
  integrationType: "JIRA",
  payload: { ticketId: "KES-1" },
  connectionId: 7,
};

describe("tile icon, label and tooltip by kind", () => {
  it.each<[string, FeatureAttachment, string, string, string]>([
    ["requirement text", { type: "text", payload: { content: "<p>x</p>" } }, "type-text", "Text", "Requirements"],
    ["scope", { type: "scope", payload: { added: [], removed: [] } }, "object-scope", "Updated Scope", "Attachment"],
    ["answers", { type: "answers", payload: { answers: [] } }, "object-question", "Addressed Gaps", "Attachment"],
    ["picture file", { type: "file", link: "shot.JPEG" }, "file-image", "Image Attachment", "Attachment"],
    ["other file", { type: "file", link: "requirements.pdf" }, "object-attachment", "File Attachment", "Attachment"],
    ["Figma frame", figma, "brand-figma", "Image Attachment", "FIGMA"],
    ["Jira ticket", jira, "brand-jira", "JIRA", "JIRA"],
    ["chat message", { type: "message", payload: { message: "hi" } }, "file-default", "Attachment", "Attachment"],
  ])("%s", (_name, a, icon, label, tooltip) => {
    expect([attachmentIcon(a), attachmentLabel(a), attachmentTooltip(a)]).toEqual([icon, label, tooltip]);
  });
});

describe("tile texts", () => {
  const plain = (h: string) => h.replace(/<\/p>/g, "\n").replace(/<[^>]*>/g, "");
  it.each<[string, FeatureAttachment, string]>([
    [
      "first two lines of a text",
      { type: "text", payload: { content: "<p>One</p><p></p><p>Two</p><p>Three</p>" } },
      "One\nTwo",
    ],
    ["an empty text", { type: "text", payload: { content: "" } }, "Empty"],
    [
      "scope changes",
      { type: "scope", payload: { added: ["Login"], removed: ["Logout", "Help"] } },
      "+ Login\n- Logout",
    ],
    ["a pending scope", { type: "scope", payload: { lines: ["Login", "Cart", "Pay"] } }, "Login\nCart"],
    [
      "answers",
      {
        type: "answers",
        payload: {
          answers: [
            { question: "Q", answer: "A" },
            { question: "R", answer: "", ignore: true },
          ],
        },
      },
      "Q : A\nR : Not applicable",
    ],
  ])("%s", (_name, a, expected) => {
    expect(firstTwoLines(tilePlainText(a, plain))).toBe(expected);
  });
  it.each([
    [{ type: "file", link: "report.pdf" }, "report.pdf"],
    [{ type: "file", link: "/home/u/picked/report.pdf", payload: { tempFile: true } }, "report.pdf"],
    [{ type: "file" }, "Error"],
  ])("file name of %j", (a, name) => {
    expect(fileTileName(a as FeatureAttachment)).toBe(name);
  });
});

describe("Figma duplicates", () => {
  it.each([
    ["same file and node", "KEY", "1:2", true],
    ["same node of another file", "OTHER", "1:2", false],
    ["another node", "KEY", "1:3", false],
  ])("%s", (_n, key, id, dup) => {
    expect(figmaDuplicates([{ id, name: "n" }], key, [jira, figma])).toBe(dup);
  });
  it("the message is the product's own", () => {
    expect(FIGMA_DUPLICATE).toBe("Some of the Figma objects are already part of the feature");
  });
});

describe("Jira picker save", () => {
  const conn = { id: "7", config_name: "Main", jira_url: "https://j.test", jira_email: "e@test" };
  const answers: Record<string, unknown> = {
    "KES-1": { key: "KES-1" },
    "KES-2": { key: "KES-2" },
    "KES-9": { error: "not_found", message: "gone" },
  };
  const fetchIssue = async (r: JiraIssueRequest) =>
    r.issue_id === "BOOM" ? undefined : { [r.issue_id]: answers[r.issue_id] };
  it.each<[string, Partial<Parameters<typeof pickJiraTickets>[0]>, string]>([
    ["no ticket", { tickets: [] }, "Please enter ticket IDs and select a connection."],
    ["no connection", { connection: undefined }, "Please enter ticket IDs and select a connection."],
    ["a ticket the feature has", { tickets: ["KES-2", "KES-1"], existing: [jira] }, "Ticket KES-1 exists already."],
    [
      "a connection without address or email",
      { connection: { ...conn, jira_email: "" } },
      "Error connecting to JIRA. Please check your JIRA token.",
    ],
    ["one inaccessible ticket of two", { tickets: ["KES-2", "KES-9"] }, "Error fetching following tickets: KES-9"],
    [
      "missing answers and entries",
      { tickets: ["BOOM", "KES-404"] },
      "Error fetching following tickets: BOOM, KES-404",
    ],
    [
      "a fetch that throws",
      {
        fetchIssue: async () => {
          throw new Error("x");
        },
      },
      "Unable to fetch the JIRA tickets! Please try again.",
    ],
  ])("%s", async (_n, over, error) => {
    const result = await pickJiraTickets({
      tickets: ["KES-2"],
      connection: conn,
      includeChildren: false,
      existing: [],
      fetchIssue,
      ...over,
    });
    expect(result).toEqual({ success: false, error });
  });
  it("valid tickets become attachments with the connection id as a number", async () => {
    const sent: JiraIssueRequest[] = [];
    const result = await pickJiraTickets({
      tickets: ["KES-1", "KES-2"],
      connection: conn,
      includeChildren: true,
      existing: [figma],
      fetchIssue: async (r) => (sent.push(r), fetchIssue(r)),
    });
    expect(result).toEqual({
      success: true,
      data: ["KES-1", "KES-2"].map((t) => ({
        type: "link",
        integrationType: "JIRA",
        payload: { ticketId: t, includeChildren: true },
        connectionId: 7,
      })),
    });
    expect(sent[0]).toEqual({
      jira_url: "https://j.test",
      issue_id: "KES-1",
      includeChildren: true,
      email: "e@test",
      connection_id: 7,
    });
  });
});

describe("Jira ticket viewer", () => {
  it.each([
    ["the answer itself when it has a key", { key: "A-1" }, "A-1"],
    ["else its first value", { "A-2": { key: "A-2" } }, "A-2"],
    ["nothing for no answer", undefined, undefined],
  ])("issue: %s", (_n, answer, key) => {
    expect(issueOfAnswer(answer)?.key).toBe(key);
  });
  it("sub-tasks stand in for missing linked issues; pictures by type", () => {
    const view = issueView({
      key: "A-1",
      fields: {
        summary: "S",
        issuetype: { name: "Story" },
        subtasks: [{ key: "A-2", fields: { summary: "Sub", issuetype: { name: "Sub-task" } } }],
        attachment: [
          { filename: "a.PNG", mimeType: "IMAGE/PNG", content: "u1" },
          { filename: "b.pdf", mimeType: "application/pdf", content: "u2" },
          { filename: "c.jpg", mimeType: "image/jpg", content: "u3" },
        ],
      },
      linked_issues: [],
    });
    expect(view.linked.map((l) => l.key)).toEqual(["A-2"]);
    expect(view.pictures.map((p) => p.filename)).toEqual(["a.PNG", "c.jpg"]);
    expect(view.issueType).toBe("Story");
    expect(linkedTypeOf(view.linked[0])).toBe("Sub-task");
    expect(linkedTypeOf({ key: "X" })).toBe("Unknown Type");
    expect(issueView({ key: "B", linked_issues: [{ key: "L" }], fields: { subtasks: [{ key: "S" }] } }).linked).toEqual(
      [{ key: "L" }],
    );
  });
});
