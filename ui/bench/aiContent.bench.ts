import { PDFDocument, StandardFonts } from "pdf-lib";
import { bench, describe } from "vitest";
import { aiDocumentReaders } from "../src/core/ai/readers";
import { commandsOver } from "../src/core/commands";
import { assembleFeatureContent } from "../src/core/feature/content";
import {
  type FeatureAttachment,
  emptyFeatureRecord,
  parseFeature,
  serializeFeature,
} from "../src/core/feature/featureFile";
import { featureHistory } from "../src/core/feature/history";
import { MemoryFileSystem } from "../src/core/memoryFileSystem";
import { ProjectFs } from "../src/core/projectFs";
import { documentReaders, pdfTextWith } from "../src/ai/documentReaders";
import { makeDocx } from "../src/ai/testDocs/docx";

const FEATURE = "/p/feature/big.feature.vqmx";
const FOLDER = "/p/feature/__attachments_big";

/** A JPEG as a PDF writer reads it (start, frame header, end) with `size` bytes of its own. */
function jpeg(seed: number, size: number): Uint8Array {
  const sof = [0xff, 0xc0, 0x00, 0x0b, 0x08, 0x01, 0x00, 0x01, 0x00, 0x03, 0x01, 0x11, 0x00];
  const out = new Uint8Array(size);
  out.set([0xff, 0xd8, ...sof]);
  let x = seed * 2654435761;
  for (let i = 15; i < size - 2; i++) out[i] = (x = (x * 1103515245 + 12345) >>> 0) >>> 24;
  out.set([0xff, 0xd9], size - 2);
  return out;
}

async function bigPdf(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let p = 0; p < 50; p++) {
    const page = doc.addPage([595, 842]);
    for (let l = 0; l < 40; l++)
      page.drawText(`Page ${p + 1} line ${l + 1}: the user signs in, adds items and checks out.`, {
        x: 40,
        y: 800 - l * 18,
        size: 10,
        font,
      });
    if (p % 5 < 2) {
      const image = await doc.embedJpg(jpeg(p, 60_000));
      page.drawImage(image, { x: 300, y: 60, width: 200, height: 200 });
    }
  }
  return doc.save();
}

function bigDocx(): Uint8Array {
  const paragraphs = Array.from(
    { length: 8000 },
    (_, i) => `Requirement ${i}: the checkout keeps the cart when the session expires.`,
  );
  const media: Record<string, Uint8Array> = {};
  for (let i = 0; i < 18; i++) {
    const png = jpeg(i + 100, 500_000);
    png.set([0x89, 0x50, 0x4e, 0x47]);
    media[`image${i}.png`] = png;
  }
  return makeDocx(paragraphs, media);
}

const fs = new MemoryFileSystem();
const pfs = new ProjectFs({ fs, appDataDir: "/app", commands: commandsOver(async () => null) });
fs.put(`${FOLDER}/requirements.pdf`, await bigPdf());
const docx = bigDocx();
fs.put(`${FOLDER}/requirements.docx`, docx);
const pdfjs = (await import("pdfjs-dist/legacy/build/pdf.mjs")) as never;
const readers = aiDocumentReaders({ pdfText: (b) => pdfTextWith(pdfjs, b), docxText: documentReaders.docxText });
const sources = {
  pfs,
  readers,
  htmlToText: (h: string) => h,
  htmlPictures: () => [],
  integrations: {} as never,
};
const ingest = async (link: string, pictures: number) => {
  const content = await assembleFeatureContent(
    { ...emptyFeatureRecord(), attachments: [{ type: "file", link }] },
    FEATURE,
    sources,
  );
  if (content.errors.length > 0 || content.images.length !== pictures) throw new Error(JSON.stringify(content.errors));
};

const many: FeatureAttachment[] = Array.from({ length: 200 }, (_, i) =>
  i % 4 === 0
    ? { type: "text", payload: { content: `<p>Requirement ${i}</p>`.repeat(20) } }
    : i % 4 === 1
      ? { type: "file", link: `shot-${i}.png` }
      : i % 4 === 2
        ? {
            type: "link",
            integrationType: "FIGMA",
            link: `https://figma.test/${i}.png`,
            payload: { imageId: `${i}:1`, parentId: "KEY" },
            connectionId: "c1",
          }
        : {
            type: "link",
            integrationType: "JIRA",
            payload: { ticketId: `KES-${i}`, includeChildren: false },
            connectionId: 7,
          },
);
const manyText = serializeFeature({ ...emptyFeatureRecord(), summary: "Checkout", attachments: many });

describe(`attachments ingested (PDF budget < 3 s, DOCX of ${(docx.length / 1e6).toFixed(1)} MB < 2 s)`, () => {
  bench("PDF, 50 pages and 20 pictures: text and pictures", () => ingest("requirements.pdf", 20), {
    iterations: 3,
    warmupIterations: 1,
  });
  bench("DOCX: text and pictures", () => ingest("requirements.docx", 18), { iterations: 3, warmupIterations: 1 });
});

describe("feature with 200 attachments (budget < 50 ms)", () => {
  bench("read and write", () => {
    const read = parseFeature(manyText);
    if (!read.success || read.data.attachments.length !== 200) throw new Error("not read");
    serializeFeature(read.data);
  });
});

// A long conversation: requests, answers with ten tests each, and messages.
const HISTORY_FEATURE = "/p/feature/long.feature.vqmx";
const historyEntries = Array.from({ length: 2000 }, (_, e) => {
  const at = new Date(Date.UTC(2026, 0, 1) + e * 60_000).toISOString();
  const user = { id: 7, email: "ann@example.test", name: "Ann" };
  if (e % 3 === 0)
    return {
      timestamp: at,
      action: "REQUEST",
      user,
      data: { attachments: [{ type: "message", payload: { message: `Request ${e}: cover the refund path too` } }] },
    };
  if (e % 3 === 1)
    return {
      timestamp: at,
      action: "RESPONSE",
      user,
      data: {
        generationId: `g${e}`,
        requestId: `r${e}`,
        numTestCases: 10,
        status: "success",
        aiResponse: {
          duration: 1200,
          questions: [`Question ${e}?`],
          testCases: Array.from({ length: 10 }, (_, t) => ({
            test: { summary: `Checks case ${e}.${t}`, label: `Case ${e}_${t}`, priority: t % 4, type: "web" },
            index: t,
            filePath: `/p/test/long/Case_${e}_${t}.web.tc.vqmx`,
          })),
        },
      },
    };
  return { timestamp: at, action: "GENERATION_MESSAGE", user, data: { generationId: `g${e}`, message: `Note ${e}` } };
});
const historyFs = new MemoryFileSystem({
  "/p/feature/long.history.json": JSON.stringify({ history: historyEntries }, null, 4),
});
const historyOps = featureHistory({
  pfs: new ProjectFs({ fs: historyFs, appDataDir: "/app", commands: commandsOver(async () => null) }),
  user: () => ({ id: 7, email: "ann@example.test", name: "Ann" }),
  now: () => new Date(),
  changed: () => undefined,
});
const historyKb = Math.round((historyFs.text("/p/feature/long.history.json") ?? "").length / 1024);

describe(`history of 2,000 entries, ${historyKb} KB (budget < 100 ms)`, () => {
  bench("loaded", async () => {
    const read = await historyOps.getFeatureHistory(HISTORY_FEATURE);
    if (!("history" in read.data) || read.data.history.length < 2000) throw new Error("not read");
  });
});
