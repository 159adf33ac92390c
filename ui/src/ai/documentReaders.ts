// The document readers with their text halves: pdf.js (its worker shipped as one of the app's own
// assets, never fetched from elsewhere) and mammoth, both loaded on first use.
import { type AiDocumentReaders, aiDocumentReaders, joinPdfPages } from "../core/ai/readers";

interface PdfJs {
  GlobalWorkerOptions: { workerSrc: string };
  getDocument(src: { data: Uint8Array; isEvalSupported?: boolean }): {
    promise: Promise<{
      numPages: number;
      getPage(n: number): Promise<{ getTextContent(): Promise<{ items: unknown[] }> }>;
      destroy(): Promise<void>;
    }>;
  };
}

/** Page texts through a loaded pdf.js; the bytes are copied since pdf.js takes them over. */
export async function pdfTextWith(pdfjs: PdfJs, bytes: Uint8Array): Promise<string> {
  const doc = await pdfjs.getDocument({ data: bytes.slice(), isEvalSupported: false }).promise;
  try {
    const pages: { str?: string }[][] = [];
    for (let n = 1; n <= doc.numPages; n++) {
      const content = await (await doc.getPage(n)).getTextContent();
      pages.push(content.items.filter((i): i is { str: string } => typeof (i as { str?: unknown }).str === "string"));
    }
    return joinPdfPages(pages);
  } finally {
    await doc.destroy();
  }
}

let pdfjsLoaded: Promise<PdfJs> | null = null;
function loadPdfJs(): Promise<PdfJs> {
  pdfjsLoaded ??= Promise.all([import("pdfjs-dist"), import("pdfjs-dist/build/pdf.worker.min.mjs?url")]).then(
    ([lib, worker]) => {
      const pdfjs = lib as unknown as PdfJs;
      pdfjs.GlobalWorkerOptions.workerSrc = worker.default;
      return pdfjs;
    },
  );
  return pdfjsLoaded;
}

export const documentReaders: AiDocumentReaders = aiDocumentReaders({
  pdfText: async (bytes) => pdfTextWith(await loadPdfJs(), bytes),
  docxText: async (bytes) => {
    const mammoth = (await import("mammoth")).default;
    const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
    // The browser build reads `arrayBuffer`, the one under Node (tests, benches) `buffer`.
    return (await mammoth.extractRawText({ arrayBuffer: buffer, buffer } as { arrayBuffer: ArrayBuffer })).value;
  },
});
