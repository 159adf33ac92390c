import { describe, expect, test } from "vitest";
import {
  type CommandCall,
  type IssueReport,
  createIssueTicket,
  isReportEmail,
  issueRequest,
  reportComment,
  requesterOf,
} from "./issueReport";
import { MemoryFileSystem } from "./memoryFileSystem";

const requester = { name: "Ann", email: "ann@shop.test", organization_name: "Shop Works Ltd" };

test("the issue request, byte for byte", () => {
  const data = issueRequest(
    { summary: "Crash on run", comment: "Steps here", requester, issueType: "Bug Report" },
    "/d/.target/debug_logs/1.log",
    "acc-7",
  );
  const expectedText =
    "\n" +
    " ".repeat(36) +
    "Steps here\n" +
    " ".repeat(36) +
    "\n\nUser Details: \n" +
    '{\n    "name": "Ann",\n    "email": "ann@shop.test",\n    "organization_name": "Shop Works Ltd"\n}\n' +
    " ".repeat(36) +
    "\n\nLogs Attachment: /d/.target/debug_logs/1.log\n" +
    " ".repeat(32);
  expect(JSON.stringify(data)).toBe(
    JSON.stringify({
      fields: {
        summary: "[Bug Report] Crash on run",
        description: {
          type: "doc",
          version: 1,
          content: [{ type: "paragraph", content: [{ type: "text", text: expectedText }] }],
        },
        project: { id: "10000" },
        assignee: { id: "acc-7" },
        issuetype: { id: "10004" },
        priority: { id: "1" },
        customfield_10050: ["Shop_Works_Ltd"],
        labels: ["Bug_Report", "From_Automation_Tool"],
      },
    }),
  );
});

test.each([
  ["Bug Report", "10004", "Bug_Report"],
  ["Feature Request", "10000", "Feature_Request"],
  ["Performance Issue", "10004", "Performance_Issue"],
  ["DEBUG_LOGS", "10004", "DEBUG_LOGS"],
])("issue type %s: id %s, label %s", (issueType, id, label) => {
  const { fields } = issueRequest({ summary: "t", comment: "c", requester, issueType }, "", "a");
  expect(fields.issuetype.id).toBe(id);
  expect(fields.labels).toEqual([label, "From_Automation_Tool"]);
  expect(fields.description.content[0].content[0].text).toContain("Logs Attachment: N/A\n");
});

test.each([
  [
    { name: "Ann", email: "a@b.c", organization: { name: "Org One" } },
    "typed@x.y",
    { name: "Ann", email: "a@b.c", organization_name: "Org One" },
  ],
  [undefined, "typed@x.y", { name: "host-1", email: "typed@x.y", organization_name: "NO_ORGANISATION" }],
  [undefined, "", { name: "host-1", email: "NO_EMAIL", organization_name: "NO_ORGANISATION" }],
  [{ id: 1, organization: null }, "", { name: "host-1", email: "NO_EMAIL", organization_name: "NO_ORGANISATION" }],
])("requester fallbacks %#", (user, typed, expected) => {
  expect(requesterOf(user, typed, "host-1")).toEqual(expected);
});

test.each([
  ["ann@shop.test", true],
  ["a@b.c", true],
  ["ann@shop", false],
  ["ann@@shop.test", false],
  ["an n@shop.test", false],
  ["@shop.test", false],
  ["ann@.", false],
  ["ann@shop.test@x.y", false],
  ["", false],
])("e-mail %j: %s", (email, ok) => {
  expect(isReportEmail(email)).toBe(ok);
});

test.each([
  ["steps", false, "{sys}", "steps\n\n{sys}"],
  ["steps", false, undefined, "steps\n\n"],
  ["  ", false, undefined, "NO_STEPS\n\n"],
  ["steps", true, "{sys}", "steps"],
])("comment %#", (steps, share, sys, expected) => {
  expect(reportComment(steps, share, sys)).toBe(expected);
});

describe("createIssueTicket over id × upload", () => {
  const report = (logContent: string): IssueReport => ({
    summary: "t",
    comment: "c",
    requester,
    issueType: "Bug Report",
    logContent,
  });
  const setup = (reply: unknown | Error) => {
    const fs = new MemoryFileSystem();
    const calls: [string, Record<string, unknown>][] = [];
    const call: CommandCall = async (name, args) => {
      calls.push([name, args]);
      return reply instanceof Error ? { success: false, error: reply.message } : { success: true, data: reply };
    };
    const deps = {
      call,
      mkdir: (p: string) => fs.mkdir(p),
      writeTextFile: (p: string, t: string) => fs.writeTextFile(p, t),
      appDataDir: "/data",
      assigneeId: "a",
      now: () => 1700000000123,
    };
    return { fs, calls, deps };
  };

  test.each([
    ["created, no log", { id: "10001", upload: "na" }, "", { success: true }],
    ["created, log uploaded", { id: "10001", upload: "true" }, "ENC", { success: true }],
    [
      "created, upload failed",
      { id: "10001", upload: "false" },
      "ENC",
      { success: false, error: "Issue reported but failed to upload log!" },
    ],
    ["refused, no log", { id: "", upload: "na" }, "", { success: false, error: "Unable to report issue!" }],
    ["refused, log", { id: "", upload: "false" }, "ENC", { success: false, error: "Unable to report issue!" }],
    ["empty reply", {}, "ENC", { success: false, error: "Unable to report issue!" }],
    ["numeric id", { id: 10001, upload: "na" }, "", { success: false, error: "Unable to report issue!" }],
    [
      "command failed",
      new Error("command create_jira_ticket not found"),
      "",
      { success: false, error: "Unable to report issue!" },
    ],
  ])("%s", async (_name, reply, log, expected) => {
    const { fs, calls, deps } = setup(reply);
    expect(await createIssueTicket(report(log), deps)).toEqual(expected);
    expect(calls).toHaveLength(1);
    const logFile = calls[0][1].logFile;
    if (log) {
      expect(logFile).toBe("/data/.target/debug_logs/1700000000123.log");
      expect(fs.text(logFile as string)).toBe(log);
    } else {
      expect(logFile).toBe("");
    }
  });

  test("a log that cannot be written: the issue is filed and the reporter told the log is missing", async () => {
    const { fs, calls, deps } = setup({ id: "10001", upload: "na" });
    fs.failWrites.set("/data/.target/debug_logs/1700000000123.log", "No space left on device");
    expect(await createIssueTicket(report("ENC"), deps)).toEqual({
      success: false,
      error: "Issue reported but failed to upload log!",
    });
    expect(calls[0][1].logFile).toBe("");
  });
});
