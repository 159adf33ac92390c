import { describe, expect, it } from "vitest";
import { isOwnWrite } from "./ownWrites";
import { fixtureProject } from "./testing/fixtureProject";

describe("the app's own writes", () => {
  it("are known by path and text through every write of the project's files, the newest 64 kept", async () => {
    const { pfs } = fixtureProject({ "/p/test/a.web.tc.vqmx": "old" });
    await pfs.writeText("/p/test/a.web.tc.vqmx", "by writeText");
    await pfs.updateText("/p/test/a.web.tc.vqmx", (old) => `${old} and updateText`);
    await pfs.writeTextInDir("by writeTextInDir", "b.web.tc.vqmx", ["/p/new"], true);
    expect(isOwnWrite("/p/test/a.web.tc.vqmx", "by writeText")).toBe(true);
    expect(isOwnWrite("/p/test/a.web.tc.vqmx", "by writeText and updateText")).toBe(true);
    expect(isOwnWrite("/p/new/b.web.tc.vqmx", "by writeTextInDir")).toBe(true);
    // Another program's text, or the same text at another path, is not the app's.
    expect(isOwnWrite("/p/test/a.web.tc.vqmx", "old")).toBe(false);
    expect(isOwnWrite("/p/test/c.web.tc.vqmx", "by writeText")).toBe(false);
    for (let i = 0; i < 64; i++) await pfs.writeText(`/p/test/n${i}.web.tc.vqmx`, "x");
    expect(isOwnWrite("/p/test/a.web.tc.vqmx", "by writeText")).toBe(false);
    expect(isOwnWrite("/p/test/n0.web.tc.vqmx", "x")).toBe(true);
  });
});
