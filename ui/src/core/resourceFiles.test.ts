import { expect, it } from "vitest";
import { addResourceFiles, copyChromeExtension } from "./resourceFiles";
import { PROJECT, fixtureProject } from "./testing/fixtureProject";

it("copies under free names and says which were renamed", async () => {
  const R = `${PROJECT}/resources`;
  const { fs, pfs } = fixtureProject({ [`${R}/a.txt`]: "old", "/in/a.txt": "new", "/in/b.bin": "b" });
  fs.put("/in/c.png", new Uint8Array([0, 255, 10]));
  const r = await addResourceFiles(pfs, ["/in/a.txt", "/in/b.bin", "/in/c.png", "/in/gone.txt"], R);
  expect(r).toEqual({
    added: 3,
    messages: [
      { kind: "warning", text: "a.txt already exists! saved as a_1.txt" },
      { kind: "error", text: "Error copying file /in/gone.txt" },
    ],
  });
  expect([await fs.readTextFile(`${R}/a.txt`), await fs.readTextFile(`${R}/a_1.txt`)]).toEqual(["old", "new"]);
  expect(fs.files.get(`${R}/c.png`)).toEqual(new Uint8Array([0, 255, 10]));
});

it("copies an extension into resources/extensions and answers its project-relative path", async () => {
  const { fs, pfs } = fixtureProject({ "/dl/ext.zip": "zip" });
  expect(await copyChromeExtension(pfs, "/dl/ext.zip", PROJECT)).toEqual({
    success: true,
    data: "resources/extensions/ext.zip",
  });
  expect(await fs.readTextFile(`${PROJECT}/resources/extensions/ext.zip`)).toBe("zip");
  expect(await copyChromeExtension(pfs, "/dl/gone.zip", PROJECT)).toEqual({
    success: false,
    error: "Error copying file /dl/gone.zip",
  });
});
