// The feature attachment pickers and viewers against the Figma fake and the web service's Jira
// connections: what they add lands in the feature file, and the tiles open their viewers.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { createRequire } from "node:module";
import { repoRoot, stopGroup, waitFor } from "./lib/procs.mjs";
import { startFake, startWorkbench } from "./lib/workbench.mjs";

const FIGMA_FILE = {
  name: "Shop",
  document: {
    id: "0:0",
    type: "DOCUMENT",
    children: [
      {
        id: "0:1",
        name: "Checkout",
        type: "CANVAS",
        children: [
          {
            id: "1:2",
            name: "Login screen",
            type: "FRAME",
            children: [
              { id: "1:3", name: "Submit", type: "INSTANCE" },
              { id: "1:4", name: "Caption", type: "TEXT" },
            ],
          },
          { id: "1:5", name: "Sticky note", type: "TEXT" },
          { id: "1:6", name: "Cart", type: "SECTION", children: [] },
        ],
      },
    ],
  },
};

const { PDFDocument, StandardFonts } = createRequire(
  path.join(repoRoot, "ui/package.json"),
)("pdf-lib");

/** Two pages of text and the same JPEG drawn on both (its frame header is all a PDF needs). */
async function pdfWithPicture() {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const jpg = new Uint8Array([
    0xff, 0xd8, 0xff, 0xc0, 0, 11, 8, 0, 16, 0, 16, 1, 1, 0x11, 0, 7, 7, 0xff,
    0xd9,
  ]);
  for (const line of ["Sign in page", "Cart page"]) {
    const page = doc.addPage([300, 300]);
    page.drawText(line, { x: 20, y: 260, size: 12, font });
    page.drawImage(await doc.embedJpg(jpg), {
      x: 20,
      y: 20,
      width: 16,
      height: 16,
    });
  }
  return Buffer.from(await doc.save()).toString("base64");
}

const PNG =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
const doc = (text) => ({
  type: "doc",
  content: [{ type: "paragraph", content: [{ type: "text", text }] }],
});
const JIRA_CONN = {
  id: 7,
  config_name: "Main Jira",
  jira_url: "https://jira.test",
  jira_email: "qa@test",
};
const ISSUES = {
  "KES-1": {
    key: "KES-1",
    fields: {
      summary: "Sign in with email",
      description: doc('Users sign in. <img src=x onerror="window.__pwned=1">'),
      issuetype: { name: "Story" },
      attachment: [
        {
          filename: "login.png",
          mimeType: "image/png",
          content: "https://jira.test/att/1",
        },
        {
          filename: "notes.pdf",
          mimeType: "application/pdf",
          content: "https://jira.test/att/2",
        },
      ],
    },
    linked_issues: [
      {
        key: "KES-2",
        fields: { summary: "Password reset", issuetype: { name: "Bug" } },
      },
    ],
  },
  "KES-3": {
    key: "KES-3",
    fields: {
      summary: "Checkout",
      subtasks: [
        {
          key: "KES-4",
          fields: { summary: "Card form", issuetype: { name: "Sub-task" } },
        },
        {
          key: "KES-5",
          fields: { summary: "", issuetype: { name: "Sub-task" } },
        },
      ],
    },
  },
};

describe("feature attachment pickers and viewers", () => {
  let wb;
  let figma;
  let page;
  let feature;
  const opened = path.join(
    mkdtempSync(path.join(os.tmpdir(), "attachments-")),
    "browser.log",
  );

  const stored = () => {
    const text = readFileSync(feature, "utf8");
    const start = text.indexOf("^^^^attachments_start");
    const end = text.indexOf("^^^^attachments_end");
    return JSON.parse(text.slice(start + "^^^^attachments_start".length, end));
  };
  const dialog = (id) => page.locator(`[data-testid=${id}]`);

  before(async () => {
    wb = await startWorkbench({
      name: "feature-attachments",
      hostEnv: { FAKE_BROWSER_LOG: opened },
    });
    figma = await startFake("figma.py");
    await figma.control("/__script", {
      __token: "figma-secret",
      __files: { "FILE/1": FIGMA_FILE },
    });
    await wb.web.control("/__script", {
      user: {
        id: 1,
        email: "tester@example.com",
        name: "Test User",
        organization: { id: 42 },
      },
      integrations: [
        { id: 3, name: "jira" },
        { id: 4, name: "figma" },
      ],
      connections: {
        4: [
          {
            id: "c 1",
            name: "Design team",
            details: { token: "figma-secret" },
          },
        ],
      },
      connection_details: {
        "c 1": { token: "figma-secret", api_endpoint: figma.base },
      },
      jira_connections: [JIRA_CONN],
      jira_issues: ISSUES,
      jira_attachments: {
        "https://jira.test/att/1": { content_type: "image/png", base64: PNG },
      },
    });
    const project = wb.project("shop", {
      "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
      "feature/login.feature.vqmx":
        ">>summary: Login\n\n^^^^attachments_start\n[\n\n]\n^^^^attachments_end\n",
    });
    feature = path.join(project, "feature/login.feature.vqmx");
    page = await wb.openPage({ config: { figmaApiBaseUrl: figma.base } });
    await wb.signInAndOpen(page, project);
  });
  after(async () => {
    await stopGroup(figma?.child);
    await wb?.stop();
  });

  const openAttachmentsPage = async () => {
    const url = new URL("e2e/attachments.html", wb.server.url);
    url.searchParams.set("feature", feature);
    await page.goto(url.toString());
    await page.waitForSelector("[data-testid=attachments-page]", {
      timeout: 30000,
    });
  };

  test("the feature editor's chat input opens the pickers, and a picked frame becomes its tile", async () => {
    await page.getByRole("button", { name: "Feature", exact: true }).click();
    await page
      .locator("[data-testid=explorer-row]", { hasText: "login" })
      .first()
      .click();
    const input = page.locator("[data-testid=ai-chat-input]");
    await input.waitFor({ timeout: 30000 });
    await page.click("[data-testid=chat-tool-Figma]");
    const picker = dialog("figma-picker");
    await picker.getByPlaceholder("File key").fill("FILE/1");
    await picker.getByRole("button", { name: "Get Files" }).click();
    await picker
      .locator("[data-testid=figma-tree]")
      .getByRole("checkbox", { name: "Cart" })
      .check({ force: true });
    await picker.getByRole("button", { name: "Get Images from figma" }).click();
    await picker.waitFor({ state: "detached", timeout: 30000 });
    await input
      .locator("[data-testid=chat-tiles] [data-testid=attachment-tile] img")
      .waitFor({ timeout: 30000 });
    await page.click("[data-testid=chat-tool-JIRA]");
    await dialog("jira-picker")
      .getByText("Main Jira")
      .waitFor({ timeout: 30000 });
    await page.shot("feature-editor-jira");
    await dialog("jira-picker").getByRole("button", { name: "Cancel" }).click();
    await openAttachmentsPage();
  });

  test("Figma: connections, the node tree, the picked frame and the duplicate message", async () => {
    if (!page.url().includes("attachments.html")) await openAttachmentsPage();
    await page.click("text=Add Figma");
    const picker = dialog("figma-picker");
    await picker.getByText("Design team").waitFor({ timeout: 30000 });
    await picker.getByPlaceholder("File key").fill("NOPE");
    await picker.getByRole("button", { name: "Get Files" }).click();
    await picker
      .getByText("Error connecting to figma - Not found")
      .waitFor({ timeout: 30000 });

    await picker.getByPlaceholder("File key").fill("FILE/1");
    await picker.getByRole("button", { name: "Get Files" }).click();
    const tree = picker.locator("[data-testid=figma-tree]");
    await tree.waitFor({ timeout: 30000 });
    const names = await tree.locator("span").allInnerTexts();
    for (const n of ["Checkout", "Login screen", "Submit", "Cart"])
      assert.ok(names.includes(n), n);
    assert.ok(
      !names.includes("Sticky note") && !names.includes("Caption"),
      "text nodes are left out",
    );
    await tree
      .getByRole("checkbox", { name: "Login screen" })
      .check({ force: true });
    await page.shot("figma-tree");
    await picker.getByRole("button", { name: "Get Images from figma" }).click();
    await picker.waitFor({ state: "detached", timeout: 30000 });

    await waitFor(() => stored().length === 1, {
      what: "the Figma frame stored",
    });
    const [frame] = stored();
    assert.equal(frame.integrationType, "FIGMA");
    assert.deepEqual(frame.payload, { imageId: "1:2", parentId: "FILE/1" });
    assert.equal(frame.connectionId, "c 1");
    assert.match(frame.link, /\/render\/FILE%2F1\/1%3A2\.png$/);
    const calls = (await figma.control("/__log")).map((e) => [
      e.path,
      e.headers.authorization,
    ]);
    assert.ok(
      calls.some(
        ([p, a]) => p === "/v1/files/FILE%2F1" && a === "Bearer figma-secret",
      ),
      JSON.stringify(calls),
    );
    assert.ok(
      calls.some(([p]) => p === "/v1/images/FILE%2F1?ids=1%3A2"),
      JSON.stringify(calls),
    );

    // The same frame again adds nothing.
    await page.click("text=Add Figma");
    await picker.getByPlaceholder("File key").fill("FILE/1");
    await picker.getByRole("button", { name: "Get Files" }).click();
    await picker
      .locator("[data-testid=figma-tree]")
      .getByRole("checkbox", { name: "Login screen" })
      .check({ force: true });
    await picker.getByRole("button", { name: "Get Images from figma" }).click();
    await picker
      .getByText("Some of the Figma objects are already part of the feature")
      .waitFor({ timeout: 30000 });
    await page.shot("figma-duplicate");
    await picker.getByRole("button", { name: "Cancel" }).click();
    assert.equal(stored().length, 1);

    // The tile shows the frame and opens it in the image viewer.
    const tile = page.locator("[data-testid=attachment-tile]").first();
    await tile.locator("img").waitFor({ timeout: 30000 });
    await tile.click();
    const viewer = dialog("image-viewer");
    await viewer.locator("img").waitFor({ timeout: 30000 });
    await page.shot("image-viewer");
    await viewer.getByRole("button", { name: "Close" }).click();
  });

  test("Jira: validation messages, then tickets with their children", async () => {
    await page.click("text=Add Jira");
    const picker = dialog("jira-picker");
    const tags = picker.getByPlaceholder("Add Jira tickets");
    await tags.waitFor({ timeout: 30000 });
    await picker.getByText("Main Jira").waitFor();
    await tags.fill("KES-1");
    await tags.press("Enter");
    await tags.fill("KES-404");
    await tags.press("Enter");
    await picker.getByRole("button", { name: "Save" }).click();
    await picker
      .getByText("Error fetching following tickets: KES-404")
      .waitFor({ timeout: 30000 });
    await page.shot("jira-invalid");
    await picker.getByRole("button", { name: "Remove KES-404" }).click();
    await tags.fill("KES-3");
    await tags.press("Enter");
    await picker.getByText("Include Children").click();
    await page.shot("jira-picker");
    await picker.getByRole("button", { name: "Save" }).click();
    await picker.waitFor({ state: "detached", timeout: 30000 });
    await waitFor(() => stored().length === 3, {
      what: "the Jira tickets stored",
    });
    assert.deepEqual(
      stored()
        .slice(1)
        .map((a) => [a.integrationType, a.payload, a.connectionId]),
      [
        ["JIRA", { ticketId: "KES-1", includeChildren: true }, 7],
        ["JIRA", { ticketId: "KES-3", includeChildren: true }, 7],
      ],
    );
    const bodies = (await wb.web.control("/__log"))
      .filter((e) => e.path === "/jira_ai_generation/fetch_issue")
      .map((e) => JSON.parse(e.body));
    // The tickets are fetched together, so the log's order is not theirs.
    assert.deepEqual(bodies.findLast((b) => b.issue_id === "KES-3"), {
      jira_url: "https://jira.test",
      issue_id: "KES-3",
      includeChildren: true,
      email: "qa@test",
      connection_id: 7,
    });

    await page.click("text=Add Jira");
    await tags.fill("KES-1");
    await tags.press("Enter");
    await picker.getByRole("button", { name: "Save" }).click();
    await picker
      .getByText("Ticket KES-1 exists already.")
      .waitFor({ timeout: 30000 });
    await picker.getByRole("button", { name: "Cancel" }).click();
  });

  test("the ticket viewer: plain-text description, linked issues, pictures, sub-tasks", async () => {
    await page
      .locator("[data-testid=attachment-tile]", { hasText: "KES-1" })
      .click();
    const viewer = dialog("jira-ticket-viewer");
    await viewer.getByText("Linked Issues (1)").waitFor({ timeout: 30000 });
    await viewer.getByText("Sign in with email").waitFor();
    // The description's markup is text, not HTML.
    await viewer
      .getByText('<img src=x onerror="window.__pwned=1">', { exact: false })
      .waitFor();
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await viewer.getByText("KES-2 - Password reset").click();
    await viewer.getByText("Bug").first().waitFor();
    await page.shot("jira-viewer");
    await viewer.getByText("login.png").first().click();
    await dialog("image-viewer").locator("img").waitFor({ timeout: 30000 });
    await dialog("image-viewer").getByRole("button", { name: "Close" }).click();
    await viewer.getByRole("button", { name: "Close" }).first().click();
    await viewer.waitFor({ state: "detached" });

    await page
      .locator("[data-testid=attachment-tile]", { hasText: "KES-3" })
      .click();
    await viewer.getByText("Linked Issues (2)").waitFor({ timeout: 30000 });
    await viewer.getByText("KES-5 - No summary").waitFor();
    await viewer.getByRole("button", { name: "Close" }).first().click();
  });

  test("a PDF read in the browser: text through the bundled pdf.js worker, one picture", async () => {
    const read = await page.evaluate(
      (b64) => window.__readPdf(b64),
      await pdfWithPicture(),
    );
    assert.deepEqual(read, { text: "Sign in page\nCart page", pictures: 1 });
  });

  test("a requirement text added, shown as a tile, opened read-only", async () => {
    await page.click("text=Add requirement");
    const editor = dialog("requirement-text-dialog").getByRole("textbox", {
      name: "Feature requirements",
    });
    await editor.click();
    await page.keyboard.type(
      "Users sign in with email\nThey see their cart\nThird line",
    );
    await page.shot("requirement-text");
    await dialog("requirement-text-dialog")
      .getByRole("button", { name: "Add" })
      .click();
    await waitFor(() => stored().some((a) => a.type === "text"), {
      what: "the requirement text stored",
    });
    const tile = page.locator("[data-testid=attachment-tile]", {
      hasText: "Users sign in with email",
    });
    await tile.waitFor({ timeout: 30000 });
    assert.equal(
      await tile.getByText("Third line").count(),
      0,
      "a tile shows two lines",
    );
    await page.shot("tiles");
    await tile.click();
    await dialog("requirement-text-dialog")
      .getByText("They see their cart")
      .waitFor();
    assert.equal(
      await dialog("requirement-text-dialog")
        .getByRole("button", { name: "Add" })
        .count(),
      0,
    );
    await dialog("requirement-text-dialog")
      .getByRole("button", { name: "Close" })
      .click();
    // The browser's own layout notice is no fault of the page.
    const errors = page.errors.filter((m) => !/ResizeObserver loop/.test(m));
    assert.deepEqual(errors, [], errors.join("\n"));
  });

  test("without a Figma connection: the message, and the web portal opened in the system browser", async () => {
    await wb.web.control("/__script", {
      integrations: [{ id: 3, name: "jira" }],
    });
    await page.click("text=Add Figma");
    const picker = dialog("figma-picker");
    await picker
      .getByText(
        "No Figma connection available. Create connection from web portal.",
      )
      .waitFor({ timeout: 30000 });
    await page.shot("figma-no-connection");
    await picker.getByRole("button", { name: "Connect to Figma" }).click();
    const urls = () =>
      existsSync(opened)
        ? readFileSync(opened, "utf8")
            .trim()
            .split("\n")
            .map((l) => JSON.parse(l).url)
        : [];
    await waitFor(() => urls().includes(`${wb.web.base}/integrations`), {
      what: "the integrations page opened",
    });
    assert.equal(
      page.url().includes("attachments.html"),
      true,
      "the app's own view stays where it was",
    );
    await picker.getByRole("button", { name: "Close" }).click();
  });

  test("the feature's content for the AI service: Figma frame refreshed, tickets and their pictures", async () => {
    // The stored address has expired: the content asks Figma for a fresh one and keeps it.
    const text = readFileSync(feature, "utf8").replace(
      /"link":"[^"]*render[^"]*"/,
      '"link":"http://127.0.0.1:9/expired.png"',
    );
    writeFileSync(feature, text);
    const content = await page.evaluate((f) => window.__assemble(f), feature);
    assert.deepEqual(content.errors, []);
    assert.equal(content.changed, true);
    assert.ok(
      content.text.includes("Main Ticket Summary: KES-1\nSign in with email"),
      content.text,
    );
    assert.ok(
      content.text.includes("Linked Issue Summary KES-2\nPassword reset"),
      content.text,
    );
    assert.ok(
      content.text.includes("Main Ticket Summary: KES-3\nCheckout"),
      content.text,
    );
    assert.ok(content.text.includes("Users sign in with email"), content.text);
    // The Figma frame and the ticket's one picture.
    assert.equal(content.images, 2);
    assert.match(stored()[0].link, /\/render\/FILE%2F1\/1%3A2\.png$/);
  });
});
