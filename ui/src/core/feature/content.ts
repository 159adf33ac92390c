// A feature's material as the AI service receives it: one text, the pictures as Base64 and the
// errors of every attachment that could not be read (any error stops the request).
import type { FeatureContent } from "../ai/testGeneration";
import { type AiDocumentReaders, base64Of } from "../ai/readers";
import type { ProjectFs } from "../projectFs";
import type { Integrations } from "../web/integrations";
import {
  AiInputSource,
  type FeatureAttachment,
  type FeatureRecord,
  isPictureAttachment,
  storedAttachmentPath,
  writeFeatureFile,
} from "./featureFile";
import { isRecord, asScalarText as text, errorMessageOrEmpty as messageOf } from "../guards";

export const NOT_APPLICABLE = "This question is not applicable, ignore it.";
const JIRA_PICTURE = /^image\/(png|jpeg|jpg)$/i;

export interface ContentSources {
  pfs: ProjectFs;
  integrations: Pick<
    Integrations,
    "imageToBase64" | "fetchFigmaImageUrl" | "findJiraConnection" | "fetchJiraIssue" | "fetchJiraAttachments"
  >;
  readers: AiDocumentReaders;
  /** Rich text (HTML) as plain text, parsed inertly. */
  htmlToText(html: string): string;
  /** The Base64 parts of the HTML's pictures given as data addresses. */
  htmlPictures(html: string): string[];
}

export interface AssembledContent extends FeatureContent {
  /** The feature with refreshed Figma addresses (the same record when nothing changed). */
  feature: FeatureRecord;
  changed: boolean;
}

const extensionOf = (name: string) => {
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
};

/** Jira's rich text (or plain text) as plain text: paragraphs apart, list items bulleted. */
export function jiraRichText(value: unknown): string {
  if (typeof value === "string") return value;
  if (!isRecord(value) || !Array.isArray(value.content)) return "";
  try {
    const walk = (node: Record<string, unknown>): string => {
      if (node.type === "text") return text(node.text);
      if (node.type === "hardBreak") return "\n";
      if (!Array.isArray(node.content)) return "";
      let out = node.content.map((child) => walk(child as Record<string, unknown>)).join("");
      if (node.type === "paragraph" || node.type === "heading") out += "\n\n";
      if (node.type === "listItem") out = "\u2022 " + out;
      return out;
    };
    return walk(value)
      .replace(/\n{3,}/g, "\n\n")
      .trim();
  } catch {
    return JSON.stringify(value);
  }
}

function commentsOf(issue: Record<string, unknown>): string {
  const fields = isRecord(issue.fields) ? issue.fields : {};
  const holder = isRecord(fields.comment) ? fields.comment : isRecord(issue.comment) ? issue.comment : {};
  const list = Array.isArray(holder.comments) ? holder.comments : Array.isArray(issue.comments) ? issue.comments : [];
  const texts = list.map((c) => {
    if (!isRecord(c)) return "";
    if (typeof c.body === "string") return c.body;
    const block = isRecord(c.body) && Array.isArray(c.body.content) ? c.body.content[0] : undefined;
    const first = isRecord(block) && Array.isArray(block.content) ? block.content[0] : undefined;
    return isRecord(first) ? text(first.text) : "";
  });
  return texts.filter((t) => t !== "").join("\n");
}

export function ticketText(issue: Record<string, unknown>, ticketId: string, label = "Main Ticket"): string {
  const fields = isRecord(issue.fields) ? issue.fields : {};
  return (
    `${label} Summary: ${ticketId}\n${text(fields.summary)}\n\n` +
    `${label} Description: ${ticketId}\n${jiraRichText(fields.description)}\n\n` +
    `${label} Comments: ${ticketId}\n${commentsOf(issue)}\n\n`
  );
}

export function linkedIssueText(linked: Record<string, unknown>): string {
  const fields = isRecord(linked.fields) ? linked.fields : {};
  const key = text(linked.key);
  return (
    `Linked Issue Summary ${key}\n${text(fields.summary)}\n\n` +
    `Linked Issue Description ${key}\n${jiraRichText(fields.description)}\n\n` +
    `Linked Issue Comments ${key}\n${commentsOf(linked)}\n\n---\n\n`
  );
}

export function answerTexts(feature: Pick<FeatureRecord, "answers">): string[] {
  return (feature.answers ?? []).map((a) => `${a.question} : ${a.ignore ? NOT_APPLICABLE : (a.answer ?? "")}`);
}

export async function assembleFeatureContent(
  feature: FeatureRecord,
  featurePath: string,
  src: ContentSources,
): Promise<AssembledContent> {
  let T = "";
  let J = "";
  const P: string[] = [];
  const E: string[] = [];
  let changed = false;
  const attachments: FeatureAttachment[] = [];

  const readStored = async (link: unknown, picture: boolean): Promise<Uint8Array> => {
    const path = await storedAttachmentPath(src.pfs, featurePath, link, picture);
    if (!path.success) throw new Error(path.error);
    return src.pfs.fs.readFile(path.data);
  };

  const pictureUrl = async (link: string) => {
    try {
      const image = await src.integrations.imageToBase64(link);
      if (image) P.push(image);
      else E.push(`Error reading URL: ${link}`);
    } catch (e) {
      E.push(`Error occurred while processing image URL: ${link} — ${messageOf(e)}`);
    }
  };

  const otherFile = async (link: string) => {
    const ext = extensionOf(link);
    const kind = ext === "pdf" ? "PDF" : ext === "docx" ? "DOCX" : ext === "html" ? "HTML" : "file";
    try {
      const bytes = await readStored(link, false);
      if (ext === "html") T += "\n" + src.htmlToText(new TextDecoder().decode(bytes));
      else if (ext === "docx") {
        for (const p of src.readers.docxPictures(bytes) ?? []) P.push(p.base64);
        T += "\n" + (await src.readers.docxText(bytes));
      } else if (ext === "pdf") {
        for (const p of (await src.readers.pdfPictures(bytes)) ?? []) P.push(p.base64);
        T += "\n" + (await src.readers.pdfText(bytes));
      } else T += "\n" + new TextDecoder().decode(bytes);
    } catch (e) {
      E.push(`Failed to process ${kind} attachment ${link}: ${messageOf(e) || "Unknown error"}`);
    }
  };

  const figmaFrame = async (a: FeatureAttachment): Promise<FeatureAttachment> => {
    const payload = isRecord(a.payload) ? a.payload : {};
    const imageId = text(payload.imageId);
    const link = text(a.link);
    try {
      let image: string | undefined;
      if (link) {
        try {
          image = await src.integrations.imageToBase64(link);
        } catch (e) {
          E.push(`Error occurred while processing image URL: ${link} — ${messageOf(e)}`);
          return a;
        }
      }
      if (image) {
        P.push(image);
        return a;
      }
      // Figma's rendered addresses expire: ask for a fresh one and keep it.
      try {
        const fresh = await src.integrations.fetchFigmaImageUrl(text(payload.parentId), imageId, text(a.connectionId));
        const again = fresh ? await src.integrations.imageToBase64(fresh) : undefined;
        if (!again) {
          E.push(`Error reading Figma screen for image ID: ${imageId}`);
          return a;
        }
        P.push(again);
        changed = true;
        return { ...a, link: fresh };
      } catch (e) {
        E.push(`Error reading Figma screen for image ID: ${imageId} - ${messageOf(e) || "Unknown error"}`);
        return a;
      }
    } catch (e) {
      E.push(`Failed to process FIGMA attachment ${imageId || link}: ${messageOf(e) || "Unknown error"}`);
      return a;
    }
  };

  const jiraPictures = async (urls: string[], connection: Record<string, unknown>, connectionId: unknown) => {
    if (urls.length === 0) return;
    const answer = await src.integrations.fetchJiraAttachments({
      attachment_urls: urls,
      email: text(connection.jira_email),
      connection_id: connectionId as number,
    });
    if (answer?.success && Array.isArray(answer.encoded_contents))
      for (const c of answer.encoded_contents) if (typeof c === "string") P.push(c);
  };

  const jiraTicket = async (a: FeatureAttachment) => {
    const payload = isRecord(a.payload) ? a.payload : {};
    const ticketId = text(payload.ticketId);
    try {
      const connection = await src.integrations.findJiraConnection(a.connectionId);
      if (!connection) {
        E.push(`JIRA connection not found for connection ID: ${String(a.connectionId)}`);
        return;
      }
      const answer = await src.integrations.fetchJiraIssue({
        jira_url: text(connection.jira_url),
        issue_id: ticketId,
        includeChildren: payload.includeChildren === true,
        email: text(connection.jira_email),
        connection_id: a.connectionId as number,
      });
      const issue = answer?.[ticketId];
      if (!isRecord(issue)) {
        E.push(`JIRA ticket ${ticketId} not found`);
        return;
      }
      if (issue.error) {
        E.push(text(issue.message) || text(issue.error) || `JIRA ticket ${ticketId} not found`);
        return;
      }
      J += ticketText(issue, ticketId);
      const fields = isRecord(issue.fields) ? issue.fields : {};
      const own = (Array.isArray(fields.attachment) ? fields.attachment : [])
        .filter((x) => isRecord(x) && JIRA_PICTURE.test(text(x.mimeType)))
        .map((x) => text((x as Record<string, unknown>).content))
        .filter((u) => u !== "");
      await jiraPictures(own, connection, a.connectionId);
      for (const linked of Array.isArray(issue.linked_issues) ? issue.linked_issues : []) {
        if (!isRecord(linked)) continue;
        J += linkedIssueText(linked);
        const urls = (Array.isArray(linked.attachments) ? linked.attachments : [])
          .map((x) => (isRecord(x) ? text(x.content_url) : ""))
          .filter((u) => u !== "");
        try {
          await jiraPictures(urls, connection, a.connectionId);
        } catch {
          // A linked issue's pictures are extra material: without them the ticket still counts.
        }
      }
    } catch (e) {
      E.push(`Failed to fetch JIRA ticket ${ticketId}: ${messageOf(e) || "Unknown error"}`);
    }
  };

  for (const a of feature.attachments ?? []) {
    let kept = a;
    if (a.type === "text") {
      const html = isRecord(a.payload) ? text(a.payload.content) : "";
      T += "\n" + src.htmlToText(html);
      P.push(...src.htmlPictures(html));
    } else if (a.type === "file") {
      const link = text(a.link);
      if (isPictureAttachment(a)) {
        if (link.startsWith("http")) await pictureUrl(link);
        else {
          const stored = await storedAttachmentPath(src.pfs, featurePath, link, true);
          const path = stored.success ? stored.data : link;
          try {
            if (!stored.success) throw new Error(stored.error);
            P.push(base64Of(await src.pfs.fs.readFile(path)));
          } catch (e) {
            E.push(`Failed to process local image at path: ${path} — ${messageOf(e) || "Unknown error"}`);
          }
        }
      } else await otherFile(link);
    } else if (a.type === "link" && a.integrationType === AiInputSource.FIGMA) kept = await figmaFrame(a);
    else if (a.type === "link" && a.integrationType === AiInputSource.JIRA) await jiraTicket(a);
    attachments.push(kept);
  }

  let record = feature;
  if (changed) {
    record = { ...feature, attachments };
    const written = await writeFeatureFile(src.pfs, record, featurePath);
    if (!written.success) console.error("The refreshed Figma addresses could not be stored:", written.error);
  }

  const messages = (feature.attachments ?? [])
    .filter((a) => a.type === "message" && isRecord(a.payload) && text(a.payload.message).trim() !== "")
    .map((a) => text((a.payload as Record<string, unknown>).message));

  return {
    scope: (feature.scope ?? []).join("\n"),
    maxTestCases: feature.maxTestCases,
    answers: answerTexts(feature),
    textContent: T + "\n" + J,
    images: P,
    messages,
    errors: E,
    feature: record,
    changed,
  };
}
