import { strToU8, zipSync } from "fflate";
import { PDFDocument } from "pdf-lib";
import { describe, expect, it } from "vitest";
import { bytesToBase64 } from "../preferences";
import { base64Of, docxPictures, pdfPictures, pictureTypeOfBytes, pictureTypeOfName } from "./readers";

/** A JPEG as far as a PDF writer looks: start, a frame header with its size, end; `tail` tells it apart. */
export function tinyJpeg(tail: number[], padding = 120): Uint8Array {
  const sof = [0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x10, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00];
  // A comment segment makes the shared head longer than 100 Base64 characters.
  const com = [0xff, 0xfe, 0x00, padding + 2, ...new Array<number>(padding).fill(0x41)];
  return new Uint8Array([0xff, 0xd8, ...com, ...sof, ...tail, 0xff, 0xd9]);
}

async function pdfWith(pictures: Uint8Array[][], text = "Page"): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  for (const [n, pagePictures] of pictures.entries()) {
    const page = doc.addPage([300, 300]);
    page.drawText(`${text} ${n + 1}`, { x: 20, y: 260, size: 12 });
    for (const [i, jpg] of pagePictures.entries()) {
      const image = await doc.embedJpg(jpg);
      page.drawImage(image, { x: 20 + i * 20, y: 20, width: 16, height: 16 });
    }
  }
  return doc.save();
}

describe("Base64", () => {
  it.each([0, 1, 2, 3, 4, 5, 300])("%i bytes as btoa gives them", (n) => {
    const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 97 + 13) & 255);
    expect(base64Of(bytes)).toBe(bytesToBase64(bytes));
  });
});

describe("picture types", () => {
  it.each([
    [[0xff, 0xd8, 0xff], "image/jpeg"],
    [[0x89, 0x50, 0x4e, 0x47, 0x0d], "image/png"],
    [[0x47, 0x49, 0x46, 0x38], "image/gif"],
    [[0x49, 0x49, 0x2a, 0x00], "image/tiff"],
    [[0x4d, 0x4d, 0x00, 0x2a], "application/octet-stream"],
    [[], "application/octet-stream"],
  ])("content %j is %s", (bytes, type) => {
    expect(pictureTypeOfBytes(new Uint8Array(bytes))).toBe(type);
  });
  it.each([
    ["a.PNG", "image/png"],
    ["a.jpg", "image/jpeg"],
    ["a.jpeg", "image/jpeg"],
    ["a.gif", "image/gif"],
    ["a.tif", "image/tiff"],
    ["a.tiff", "image/tiff"],
    ["a.emf", "application/octet-stream"],
    ["png", "application/octet-stream"],
  ])("name %s is %s", (name, type) => {
    expect(pictureTypeOfName(name)).toBe(type);
  });
});

describe("PDF pictures", () => {
  it("equal pictures once; distinct ones with the same head each", async () => {
    const a = tinyJpeg([1, 2, 3]);
    const b = tinyJpeg([9, 9, 9]);
    expect(bytesToBase64(a).slice(0, 100)).toBe(bytesToBase64(b).slice(0, 100));
    // Page two embeds the same bytes as its own object: only the content tells them equal.
    const pdf = await pdfWith([[a, b], [a]]);
    const pictures = await pdfPictures(pdf);
    expect(pictures).toEqual([
      { base64: bytesToBase64(a), type: "image/jpeg" },
      { base64: bytesToBase64(b), type: "image/jpeg" },
    ]);
  });
  it("nothing for a PDF without pictures, or for bytes that are no PDF", async () => {
    expect(await pdfPictures(await pdfWith([[], []]))).toBeUndefined();
    expect(await pdfPictures(strToU8("not a pdf"))).toBeUndefined();
  });
});

describe("DOCX pictures", () => {
  it("media entries of known types in name order", () => {
    const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 7]);
    const jpg = new Uint8Array([0xff, 0xd8, 8]);
    const docx = zipSync({
      "word/document.xml": strToU8("<w:document/>"),
      "word/media/image2.jpeg": jpg,
      "word/media/image1.png": png,
      "word/media/image3.emf": new Uint8Array([1]),
      "media/outside.png": png,
    });
    expect(docxPictures(docx)).toEqual([
      { base64: bytesToBase64(png), type: "image/png" },
      { base64: bytesToBase64(jpg), type: "image/jpeg" },
    ]);
  });
  it("nothing when there is no picture", () => {
    expect(docxPictures(zipSync({ "word/document.xml": strToU8("<w:document/>") }))).toBeUndefined();
  });
});
