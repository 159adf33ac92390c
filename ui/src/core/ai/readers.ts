// Pictures and text out of attached documents, as the AI service receives them: PDF pictures as
// their raw image streams, DOCX pictures as the archive's media entries.
import { unzipSync } from "fflate";

export interface DocumentPicture {
  /** Base64 without a data-address prefix. */
  base64: string;
  type: string;
}

const CODES = Uint8Array.from("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", (c) =>
  c.charCodeAt(0),
);

/** Standard Base64 with padding; documents run to megabytes, where `btoa` over a binary string is slow. */
export function base64Of(bytes: Uint8Array): string {
  const n = bytes.length;
  const out = new Uint8Array(Math.ceil(n / 3) * 4);
  let o = 0;
  let i = 0;
  for (; i + 2 < n; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[o++] = CODES[v >> 18];
    out[o++] = CODES[(v >> 12) & 63];
    out[o++] = CODES[(v >> 6) & 63];
    out[o++] = CODES[v & 63];
  }
  if (i < n) {
    const two = i + 1 < n;
    const v = (bytes[i] << 16) | (two ? bytes[i + 1] << 8 : 0);
    out[o++] = CODES[v >> 18];
    out[o++] = CODES[(v >> 12) & 63];
    out[o++] = two ? CODES[(v >> 6) & 63] : 61;
    out[o++] = 61;
  }
  return new TextDecoder().decode(out);
}

export const UNKNOWN_PICTURE = "application/octet-stream";

export function pictureTypeOfBytes(b: Uint8Array): string {
  if (b[0] === 0xff && b[1] === 0xd8) return "image/jpeg";
  if (b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4e && b[3] === 0x47) return "image/png";
  if (b[0] === 0x47 && b[1] === 0x49 && b[2] === 0x46) return "image/gif";
  if (b[0] === 0x49 && b[1] === 0x49 && b[2] === 0x2a && b[3] === 0x00) return "image/tiff";
  return UNKNOWN_PICTURE;
}

const BY_EXTENSION: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  tiff: "image/tiff",
  tif: "image/tiff",
};

export function pictureTypeOfName(name: string): string {
  const dot = name.lastIndexOf(".");
  return (dot >= 0 && BY_EXTENSION[name.slice(dot + 1).toLowerCase()]) || UNKNOWN_PICTURE;
}

async function digestOf(bytes: Uint8Array): Promise<string> {
  const hash = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes as Uint8Array<ArrayBuffer>));
  return Array.from(hash, (x) => x.toString(16).padStart(2, "0")).join("");
}

/** The image streams of every page, once each by content; undefined when none or unreadable. */
export async function pdfPictures(bytes: Uint8Array): Promise<DocumentPicture[] | undefined> {
  try {
    // Loaded on first use: the PDF library is large and no start-up screen needs it.
    const { PDFDict, PDFDocument, PDFName, PDFRawStream } = await import("pdf-lib");
    const doc = await PDFDocument.load(bytes, { ignoreEncryption: true, updateMetadata: false });
    const seen = new Set<string>();
    const out: DocumentPicture[] = [];
    const image = PDFName.of("Image");
    for (const page of doc.getPages()) {
      const xobjects = page.node.Resources()?.lookupMaybe(PDFName.of("XObject"), PDFDict);
      if (!xobjects) continue;
      for (const [, ref] of xobjects.entries()) {
        const stream = doc.context.lookup(ref);
        if (!(stream instanceof PDFRawStream) || stream.dict.get(PDFName.of("Subtype")) !== image) continue;
        const raw = stream.contents;
        const type = pictureTypeOfBytes(raw);
        if (type === UNKNOWN_PICTURE) continue;
        // Different pictures often share their first bytes (headers): compare whole contents.
        const digest = await digestOf(raw);
        if (seen.has(digest)) continue;
        seen.add(digest);
        out.push({ base64: base64Of(raw), type });
      }
    }
    return out.length > 0 ? out : undefined;
  } catch {
    return undefined;
  }
}

/** The media entries of a DOCX archive of a known picture type; undefined when none. */
export function docxPictures(bytes: Uint8Array): DocumentPicture[] | undefined {
  const entries = unzipSync(bytes, { filter: (f) => f.name.startsWith("word/media/") });
  const out: DocumentPicture[] = [];
  for (const name of Object.keys(entries).sort()) {
    const type = pictureTypeOfName(name);
    if (type !== UNKNOWN_PICTURE) out.push({ base64: base64Of(entries[name]), type });
  }
  return out.length > 0 ? out : undefined;
}

/** Text extraction needs the browser-side libraries; the pictures are read here. */
export interface DocumentTextReaders {
  /** The text items of each page joined by spaces, one line per page; rejects on failure. */
  pdfText(bytes: Uint8Array): Promise<string>;
  /** The paragraphs' raw text. */
  docxText(bytes: Uint8Array): Promise<string>;
}

export interface AiDocumentReaders extends DocumentTextReaders {
  pdfPictures(bytes: Uint8Array): Promise<DocumentPicture[] | undefined>;
  docxPictures(bytes: Uint8Array): DocumentPicture[] | undefined;
}

export const aiDocumentReaders = (text: DocumentTextReaders): AiDocumentReaders => ({
  pdfPictures,
  docxPictures,
  pdfText: async (bytes) => {
    try {
      return await text.pdfText(bytes);
    } catch (e) {
      throw new Error(`Failed to read PDF text: ${e instanceof Error ? e.message : String(e)}`);
    }
  },
  docxText: text.docxText,
});

/** Page texts as pdf.js gives them: items joined by spaces, each page ending in a line break. */
export function joinPdfPages(pages: readonly (readonly { str?: string }[])[]): string {
  return pages
    .map((items) => items.map((i) => i.str ?? "").join(" ") + "\n")
    .join("")
    .trim();
}
