// Feature files (".feature.vqmx"): metadata lines and marked blocks, read and written exactly as
// stored, and their attachments folder beside them.
import { joinPath, lastComponent, parentDir } from "../fileSystem";
import { FILE_NOT_PRESENT, type ProjectFs, type WriteResult, errorText } from "../projectFs";
import { type Result, fail, ok } from "../result";
import { isRecord } from "../guards";

export interface FeatureAnswer {
  question: string;
  answer: string;
  ignore?: boolean;
}

/** An attachment record as stored; members by kind (text, file, link, message, scope, answers). */
export interface FeatureAttachment {
  type: "text" | "file" | "link" | "message" | "scope" | "answers" | string;
  link?: string;
  integrationType?: "FIGMA" | "JIRA" | string;
  connectionId?: string | number;
  payload?: Record<string, unknown>;
  update?: boolean;
  remove?: boolean;
  [member: string]: unknown;
}

export const AiInputSource = { FIGMA: "FIGMA", JIRA: "JIRA" } as const;
export type AiInputSource = (typeof AiInputSource)[keyof typeof AiInputSource];

export interface FeatureRecord {
  summary: string;
  notes: string;
  questions: string[];
  answers: FeatureAnswer[];
  scope: string[];
  attachments: FeatureAttachment[];
  unsavedAttachments: FeatureAttachment[];
  testType: string;
  /** Read back as text. */
  maxTestCases?: number | string;
  priorityBreakdown?: Record<string, unknown>;
}

export const emptyFeatureRecord = (): FeatureRecord => ({
  summary: "",
  notes: "",
  questions: [],
  answers: [],
  scope: [],
  attachments: [],
  unsavedAttachments: [],
  testType: "web",
});

const BLOCK = {
  notes: ["^^^^vqmx_notes_start", "^^^^vqmx_notes_end"],
  scope: ["^^^^test_scope_start", "^^^^test_scope_end"],
  questions: ["^^^^questions_start", "^^^^questions_end"],
  answers: ["^^^^answers_start", "^^^^answers_end"],
  attachments: ["^^^^attachments_start", "^^^^attachments_end"],
  unsaved: ["^^^^unsaved_attachments_start", "^^^^unsaved_attachments_end"],
  spec: ["^^^^vqmx_spec_start", "^^^^vqmx_spec_end"],
  images: ["^^^^vqmx_images_start", "^^^^vqmx_images_end"],
} as const;
type BlockName = keyof typeof BLOCK;

const meta = (key: string, value: string) => `>>${key}: ${value}`;
const block = (name: BlockName, lines: string[]) => [BLOCK[name][0], ...lines, BLOCK[name][1]].join("\n");
const jsonList = (items: unknown[]) => ["[", items.map((i) => JSON.stringify(i)).join(",\n"), "]"].join("\n");

/** Drops the editing flags before a save. */
const stripFlags = (a: FeatureAttachment): FeatureAttachment => {
  const { update: _u, remove: _r, ...rest } = a;
  return rest;
};

export function serializeFeature(record: Partial<FeatureRecord>): string {
  const max = record.maxTestCases;
  const breakdown = record.priorityBreakdown;
  const items = [
    record.summary ? meta("summary", record.summary) : "",
    max !== undefined && max !== null && String(max) !== "" && Number(max) !== 0
      ? meta("maxTestCases", String(max))
      : "",
    breakdown && Object.keys(breakdown).length > 0 ? meta("priorityBreakdown", JSON.stringify(breakdown)) : "",
    record.questions && record.questions.length > 0 ? block("questions", record.questions) : "",
    record.answers && record.answers.length > 0 ? block("answers", [jsonList(record.answers)]) : "",
    record.scope && record.scope.length > 0 ? block("scope", record.scope) : "",
    record.notes ? block("notes", [record.notes]) : "",
  ];
  let text = items.map((item) => item + "\n\n").join("");
  if (record.attachments) text += block("attachments", [jsonList(record.attachments.map(stripFlags))]);
  text += "\n\n\n\n";
  if (record.unsavedAttachments) text += block("unsaved", [jsonList(record.unsavedAttachments.map(stripFlags))]);
  if (record.testType) text += "\n" + meta("testType", record.testType);
  return text;
}

/** The lines of a block, or undefined when there is none; a missing end marker runs to the end. */
function blockLines(lines: string[], name: BlockName): string[] | undefined {
  const [start, end] = BLOCK[name];
  const from = lines.findIndex((l) => l.trim().startsWith(start));
  if (from < 0) return undefined;
  const out: string[] = [];
  for (let i = from + 1; i < lines.length; i++) {
    if (lines[i].trim().startsWith(end)) break;
    out.push(lines[i]);
  }
  return out;
}

export function parseFeature(text: string): Result<FeatureRecord> {
  const lines = text.split("\n");
  const record = emptyFeatureRecord();
  let breakdownSeen = false;
  for (const line of lines) {
    if (!line.startsWith(">>")) continue;
    const body = line.slice(2);
    const at = body.indexOf(":");
    if (at < 0) continue;
    const key = body.slice(0, at).trim();
    const value = body.slice(at + 1).trim();
    if (key === "summary") record.summary = value;
    else if (key === "testType") record.testType = value;
    else if (key === "maxTestCases") record.maxTestCases = value;
    else if (key === "priorityBreakdown" && !breakdownSeen) {
      breakdownSeen = true;
      try {
        const parsed: unknown = JSON.parse(value);
        if (isRecord(parsed)) record.priorityBreakdown = parsed;
      } catch {
        // A breakdown that does not parse is left out.
      }
    }
  }
  const notes = blockLines(lines, "notes");
  record.notes = notes ? notes.join("\n") : "";
  record.scope = (blockLines(lines, "scope") ?? []).filter((l) => l.trim() !== "");
  record.questions = (blockLines(lines, "questions") ?? []).filter((l) => l.trim() !== "");
  try {
    const list = (name: BlockName): unknown[] => {
      const content = blockLines(lines, name);
      if (!content || content.join("").trim() === "") return [];
      const value: unknown = JSON.parse(content.join("\n"));
      if (!Array.isArray(value)) throw new Error(`The ${name} block is not a list`);
      return value;
    };
    record.answers = list("answers") as FeatureAnswer[];
    const saved = list("attachments") as FeatureAttachment[];
    record.unsavedAttachments = list("unsaved") as FeatureAttachment[];
    // Older files: the requirement text and the pictures came first, in their own blocks.
    const legacy: FeatureAttachment[] = [];
    const spec = blockLines(lines, "spec");
    if (spec) legacy.push({ type: "text", payload: { content: spec.join("\n") } });
    for (const image of list("images")) {
      if (!isRecord(image)) continue;
      if (image.integrationType === AiInputSource.FIGMA)
        legacy.push({
          type: "link",
          integrationType: AiInputSource.FIGMA,
          link: image.link as string,
          payload: { imageId: image.imageId, parentId: image.parentId },
          ...(image.connectionId !== undefined ? { connectionId: image.connectionId as string } : {}),
        });
      else legacy.push({ type: "file", link: image.link as string });
    }
    record.attachments = [...legacy, ...saved];
  } catch (e) {
    return fail(errorText(e));
  }
  return ok(record);
}

export async function readFeatureFile(pfs: ProjectFs, path: string): Promise<Result<FeatureRecord>> {
  if (!(await pfs.exists(path))) return fail(FILE_NOT_PRESENT);
  const text = await pfs.readText(path);
  return text.success ? parseFeature(text.data) : fail(text.error);
}

export function writeFeatureFile(pfs: ProjectFs, record: Partial<FeatureRecord>, path: string): Promise<WriteResult> {
  return pfs.writeText(path, serializeFeature(record));
}

// ---- attachments on disk -----------------------------------------------------------------

const PICTURE = /\.(png|jpe?g)$/i;
export const isPictureAttachment = (a: FeatureAttachment): boolean =>
  (a.type === "file" && typeof a.link === "string" && PICTURE.test(a.link)) ||
  (a.type === "link" && a.integrationType === AiInputSource.FIGMA);

const stemOfFeature = (featurePath: string) => {
  const base = lastComponent(featurePath);
  const dot = base.indexOf(".");
  return dot < 0 ? base : base.slice(0, dot);
};
export const attachmentsFolderOf = (featurePath: string) =>
  joinPath(parentDir(featurePath), "__attachments_" + stemOfFeature(featurePath));
export const imagesFolderOf = (featurePath: string) =>
  joinPath(parentDir(featurePath), "__images_" + stemOfFeature(featurePath));

/** A stored link names one file of the folder: no separator, never "." or "..". */
export const isBareName = (link: unknown): link is string =>
  typeof link === "string" &&
  link !== "" &&
  link !== "." &&
  link !== ".." &&
  !link.includes("/") &&
  !link.includes("\\") &&
  !link.includes("\u0000");

/** The stored file of a link: pictures in the attachments folder first, then the images folder. */
export async function storedAttachmentPath(
  pfs: ProjectFs,
  featurePath: string,
  link: unknown,
  picture: boolean,
): Promise<Result<string>> {
  if (!isBareName(link)) return fail(`Not an attachment name: ${String(link)}`);
  const inAttachments = joinPath(attachmentsFolderOf(featurePath), link);
  if (!picture || (await pfs.exists(inAttachments))) return ok(inAttachments);
  const inImages = joinPath(imagesFolderOf(featurePath), link);
  return (await pfs.exists(inImages)) ? ok(inImages) : ok(inAttachments);
}

const withSuffix = (name: string, n: number) => {
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? `${name}-${n}` : `${name.slice(0, dot)}-${n}${name.slice(dot)}`;
};

/** Copies picked files into the attachments folder; a taken name gets "-1", "-2"… before its extension. */
export async function copyAttachments(
  pfs: ProjectFs,
  featurePath: string,
  files: readonly string[],
): Promise<Result<string[]>> {
  const folder = attachmentsFolderOf(featurePath);
  try {
    await pfs.ensureDir(folder);
  } catch (e) {
    return fail(errorText(e));
  }
  const stored: string[] = [];
  for (const file of files) {
    const name = lastComponent(file);
    if (!isBareName(name)) return fail(`Not an attachment name: ${name}`);
    let candidate = name;
    for (let n = 1; await pfs.exists(joinPath(folder, candidate)); n++) candidate = withSuffix(name, n);
    const copied = await pfs.copyPath(file, joinPath(folder, candidate));
    if (!copied.success) return fail(copied.error ?? "The attachment could not be copied");
    stored.push(candidate);
  }
  return ok(stored);
}
