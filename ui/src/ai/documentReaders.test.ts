import { PDFDocument, StandardFonts } from "pdf-lib";
import { describe, expect, it } from "vitest";
import { aiDocumentReaders } from "../core/ai/readers";
import { documentReaders, pdfTextWith } from "./documentReaders";
import { makeDocx } from "./testDocs/docx";

async function textPdf(pages: string[][]): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (const lines of pages) {
    const page = doc.addPage([400, 400]);
    lines.forEach((line, i) => page.drawText(line, { x: 20, y: 360 - i * 30, size: 12, font }));
  }
  return doc.save();
}

// Under Node the legacy build of pdf.js runs its worker in-process.
const pdfjs = () => import("pdfjs-dist/legacy/build/pdf.mjs") as never;

describe("document text", () => {
  it("PDF text: items joined by spaces, a line per page, trimmed", async () => {
    const pdf = await textPdf([["Login page", "Enter user"], [], ["Logout"]]);
    expect(await pdfTextWith(await pdfjs(), pdf)).toBe("Login page Enter user\n\nLogout");
  });
  it("PDF text of bytes that are no PDF fails with the reader's prefix", async () => {
    const readers = aiDocumentReaders({
      pdfText: async (b) => pdfTextWith(await pdfjs(), b),
      docxText: documentReaders.docxText,
    });
    await expect(readers.pdfText(new TextEncoder().encode("no pdf"))).rejects.toThrow(/^Failed to read PDF text: /);
  });
  it("DOCX raw text: one paragraph per line", async () => {
    const text = await documentReaders.docxText(makeDocx(["First paragraph", "Second & last"]));
    expect(text.trim().split(/\n+/)).toEqual(["First paragraph", "Second & last"]);
  });
});
