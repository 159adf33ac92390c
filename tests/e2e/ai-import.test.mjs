// The AI import of APIs, opened from the APIs explorer, against the AI service fake; and a
// feature's generation history following a duplicate made in the explorer.
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { spawnSync } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { repoRoot, stopGroup, waitFor } from "./lib/procs.mjs";
import { startAiFake, startWorkbench } from "./lib/workbench.mjs";

const P = {
  processing: "/api/v1/ws/pre_processing_api",
  import: "/api/v1/ws/generate_api_from_user_doc",
  grouping: "/api/v1/ws/generate_api_groups",
};

const PASSPHRASE = "0a1b2c3d4e5f";

function decrypt(lines) {
  const run = spawnSync(
    "/usr/bin/python3",
    [
      path.join(repoRoot, "tests/interop/openssl_enc.py"),
      "decrypt",
      PASSPHRASE,
    ],
    {
      input: JSON.stringify(lines),
      encoding: "utf-8",
    },
  );
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout);
}

const COLLECTION = {
  info: {
    name: "Pet store",
    schema:
      "https://schema.getpostman.com/json/collection/v2.1.0/collection.json",
  },
  item: [
    {
      name: "listPets",
      request: { method: "GET", url: "https://pets.test/pets" },
    },
    {
      name: "getPet",
      request: { method: "GET", url: "https://pets.test/pets/:id" },
    },
    { name: "broken", request: { method: "GET" } },
    {
      name: "listOwners",
      request: { method: "GET", url: "https://pets.test/owners" },
    },
  ],
};
const description = {
  api_name: "{{api_docs.name}}",
  method: "GET",
  baseUrl: "https://pets.test",
  path: "/{{api_docs.name}}",
  arguments: [
    {
      name: "id",
      type: "string",
      description: "the id",
      faker_code: "faker.string.uuid()",
    },
  ],
  request: {
    queryParams: [],
    headers: [{ name: "Accept", value: "application/json", type: "string" }],
    body: { type: "NONE" },
    auth: { authType: "Bearer Token", bearerToken: "leaked-secret" },
  },
  responses: [{ status_code: 200, description: "ok", response_schema: {} }],
};

describe("AI import of APIs", () => {
  let wb;
  let ai;
  let page;
  let project;

  before(async () => {
    wb = await startWorkbench({ name: "ai-import" });
    ai = await startAiFake(wb.web.base);
    project = wb.project("petstore", {
      "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
      "api/pets.api.vqmx": "",
      "feature/login.feature.vqmx": ">>summary: Login: happy path\n\n",
    });
    page = await wb.openPage({
      config: { aiWebSockerUrl: ai.ws, debugLogPassphrase: PASSPHRASE },
    });
    await wb.signInAndOpen(page, project);
  });
  after(async () => {
    await stopGroup(ai?.child);
    await wb?.stop();
  });

  const openImport = async () => {
    if (
      (await page.locator("[data-testid=explorer-import-apis]").count()) === 0
    )
      await page.getByRole("button", { name: "APIs", exact: true }).click();
    await page.click("[data-testid=explorer-import-apis]");
    await page.waitForSelector("[data-testid=api-import-input]");
  };

  test("a pasted collection becomes API files, with its progress and the skipped API", async () => {
    await ai.control("/__reset", {});
    await ai.control("/__script", {
      paths: {
        [P.processing]: [
          {
            steps: [
              { ping: 1 },
              {
                send: {
                  success: true,
                  data: COLLECTION.item.map((i) => ({ name: i.name, doc: i })),
                },
              },
            ],
          },
        ],
        [P.import]: [
          {
            when: { "api_docs.name": "broken" },
            steps: [
              { send: { success: false, message: "no URL in the document" } },
            ],
          },
          {
            steps: [
              { delay: 150 },
              { send: { success: true, data: description } },
            ],
          },
        ],
        [P.grouping]: [
          {
            steps: [
              {
                send: {
                  success: true,
                  data: [
                    {
                      target: "pets",
                      apis: [{ api_name: "listPets" }, { api_name: "getPet" }],
                    },
                    { target: "../owners", apis: [{ api_name: "listOwners" }] },
                  ],
                },
              },
            ],
          },
        ],
      },
    });
    await openImport();

    const input = page.locator("[data-testid=api-import-input]");
    await input.fill("not json {");
    await page.waitForSelector("text=Please enter valid JSON data");
    assert.equal(
      await page.locator("[data-testid=api-import-start]").isDisabled(),
      true,
    );
    await input.fill(JSON.stringify(COLLECTION));
    assert.equal(
      await input.inputValue(),
      JSON.stringify(COLLECTION, null, 2),
      "shown pretty-printed",
    );
    await page.shot("docs");
    await page.click("[data-testid=api-import-start]");

    await page.waitForSelector(
      "text=NOTE: You may close this modal, but don't refresh or close Kestrion window.",
    );
    await page.waitForSelector(
      "[data-testid=api-import-entry] >> text=Import process finished. Created 2 API files.",
      {
        timeout: 30000,
      },
    );
    await page.shot("progress");
    const entries = await page
      .locator("[data-testid=api-import-entry]")
      .allInnerTexts();
    for (const text of [
      "Initial processing yielded 4 API definitions. Starting import...",
      "Imported API: listPets",
      "Skipping import of broken due to no URL in the document",
      "API Importing phase complete. Successfully processed 3 of 4 APIs.",
      "API grouping complete. 2 groups formed.",
      "An API file with the same name already exists, created a new one with name: pets_1",
      "Created API file for pets_1",
      "Created API file for ../owners",
      "The AI Bot skipped to process/import the following APIs:\n1. broken\nPlease use the following document to manually add these API definitions.",
    ])
      assert.ok(
        entries.some((e) => e.includes(text)),
        `entry ${JSON.stringify(text)} in ${JSON.stringify(entries)}`,
      );

    const pets = readFileSync(
      path.join(project, "api", "pets_1.api.vqmx"),
      "utf-8",
    );
    assert.ok(
      pets.startsWith('\n\n^^listPets(id:string)\n{\n    "method": "GET"'),
      pets.slice(0, 80),
    );
    assert.ok(pets.includes("^^getPet(id:string)"));
    assert.ok(pets.includes('"argumnets": ['));
    assert.ok(
      !pets.includes("leaked-secret"),
      "credentials of the answer are never stored",
    );
    assert.equal(
      readFileSync(path.join(project, "api", "pets.api.vqmx"), "utf-8"),
      "",
      "the existing file is kept",
    );
    assert.ok(
      existsSync(path.join(project, "api", "_owners.api.vqmx")),
      "the target stays in the API folder",
    );
    assert.ok(!existsSync(path.join(project, "owners.api.vqmx")));

    // The service saw the token (checked against the web service) and the documentation.
    const log = await ai.control("/__log");
    assert.ok(
      log
        .filter((l) => "auth" in l.message)
        .every((l) => l.message.auth === "valid"),
    );
    const first = log.find((l) => l.path === P.processing && l.message.data);
    assert.deepEqual(first.message.data.api_docs, COLLECTION);
    assert.equal(first.message.data.project_id, "p-1");
    assert.match(first.message.data.request_id, /^[0-9a-f-]{36}$/);
    const { access_tokens: tokens } = await wb.web.control("/__state");
    for (const token of tokens) {
      assert.ok(
        !JSON.stringify(log).includes(token),
        "the token is not in the service log",
      );
      assert.ok(
        !wb.log.join("").includes(token),
        "the token is not in the host log",
      );
    }

    // The import collapsed the explorer; opened again, it lists the new files.
    await page.click("[data-testid=api-import] >> text=Close");
    await page.waitForSelector("[data-testid=api-import]", {
      state: "detached",
    });
    await page.getByRole("button", { name: "APIs", exact: true }).click();
    await page.waitForSelector(
      "[data-testid=explorer-tree-api] >> text=pets_1",
    );
    await page.shot("explorer");
    assert.deepEqual(page.errors, []);
  });

  test("a refused connection ends the first phase with its skip entry", async () => {
    await ai.control("/__reset", {});
    await ai.control("/__script", {
      paths: { [P.processing]: [{ steps: [{ refuse: true }] }] },
    });
    await openImport();
    await page
      .locator("[data-testid=api-import-input]")
      .fill('{"openapi": "3.0.0", "paths": {}}');
    await page.click("[data-testid=api-import-start]");
    await page.waitForSelector(
      "[data-testid=api-import-entry][data-status=error] >> text=Skipping import of apis due to Could not connect to AI server.",
      { timeout: 30000 },
    );
    assert.equal(
      await page.locator("[data-testid=api-import-entry]").count(),
      1,
      "one entry, reported once",
    );
    await page.shot("unreachable");
    await page.click("[data-testid=api-import] >> text=Close");
    await page.waitForSelector("[data-testid=api-import]", {
      state: "detached",
    });
  });

  test("a stop ends the import before its next request", async () => {
    await ai.control("/__reset", {});
    await ai.control("/__script", {
      paths: {
        [P.processing]: [
          {
            steps: [
              {
                send: {
                  success: true,
                  data: [{ name: "a" }, { name: "b" }, { name: "c" }],
                },
              },
            ],
          },
        ],
        [P.import]: [
          {
            steps: [
              { delay: 1500 },
              { send: { success: true, data: description } },
            ],
          },
        ],
      },
    });
    const before = readdirSync(path.join(project, "api")).sort();
    await openImport();
    await page
      .locator("[data-testid=api-import-input]")
      .fill('{"openapi": "3.0.0"}');
    await page.click("[data-testid=api-import-start]");
    await page.waitForSelector(
      "[data-testid=api-import-entry] >> text=Importing API: a",
    );
    await page.click("text=Stop Import");
    // The documentation opens again; the progress keeps the interruption.
    await page.waitForSelector("[data-testid=api-import-input]");
    await page.click("[data-testid=api-import-section-Progress]");
    await page.waitForSelector(
      "[data-testid=api-import-entry][data-status=error] >> text=User interrupted the process",
    );
    await new Promise((r) => setTimeout(r, 2500));
    const imports = (await ai.control("/__log")).filter(
      (l) => l.path === P.import && l.message.data,
    );
    assert.equal(imports.length, 1, "no request after the stop");
    assert.deepEqual(
      readdirSync(path.join(project, "api")).sort(),
      before,
      "nothing written",
    );
    await page.shot("stopped");
    await page.click("[data-testid=api-import] >> text=Close");
    assert.deepEqual(page.errors, []);
  });

  test("a duplicated feature records the duplication in its history; a deleted one loses it", async () => {
    await page.getByRole("button", { name: "Feature", exact: true }).click();
    await page
      .locator("[data-testid=explorer-row]", { hasText: "login" })
      .click({ button: "right" });
    await page.click("[data-testid=file-context-menu] >> text=Duplicate");
    const history = path.join(project, "feature", "login_copy.history.json");
    await waitFor(() => existsSync(history), { what: "the copy's history" });
    const written = JSON.parse(readFileSync(history, "utf-8"));
    assert.equal(written.history.length, 1);
    assert.equal(written.history[0].action, "DUPLICATED_FEATURE");
    assert.deepEqual(written.history[0].data, { featureName: "login" });
    assert.ok(readFileSync(history, "utf-8").includes('\n    "history"'));
    await page.shot("feature-duplicated");

    await page
      .locator("[data-testid=explorer-row]", { hasText: "login_copy" })
      .click({ button: "right" });
    await page.click("[data-testid=file-context-menu] >> text=Delete");
    await page.click(
      '[data-testid=inline-confirm] button[aria-label="Delete File"]',
    );
    await waitFor(() => !existsSync(history), {
      what: "the history to go with the feature",
    });
    assert.deepEqual(page.errors, []);
  });

  test("a vector search runs the companion program and leaves its output in the debug log", async () => {
    wb.kit.scenario({
      rules: [
        {
          program: "qzp-vector-db",
          contains: ["search"],
          script: [
            { out: "loading index" },
            {
              out: '[[RESULT]]{"status":0,"data":"[{\\"id\\":\\"login.web\\",\\"score\\":0.9}]"}',
            },
            { err: '[[RESULT]]{"warning":"index rebuilt"}' },
            { exit: 0 },
          ],
        },
      ],
    });
    const result = await page.evaluate(
      (p) =>
        window.__kestrionTest.vectorIndex({
          requestId: "req-7",
          action: "search",
          index: "test",
          projectPath: p,
          queryPath: p + "/query.txt",
          collectLogs: true,
        }),
      project,
    );
    assert.deepEqual(result, [{ id: "login.web", score: 0.9 }]);
    const runs = wb.kit
      .fakeRuns()
      .filter(
        ([name, argv]) => name === "qzp-vector-db" && argv.includes("search"),
      );
    assert.equal(runs.length, 1);
    const [, argv, cwd, code] = runs[0];
    assert.deepEqual(argv, [
      "--token=<set>",
      "--reqid",
      "req-7",
      "--action",
      "search",
      "--index",
      "test",
      "--project_path",
      project,
      "--query",
      project + "/query.txt",
    ]);
    assert.equal(path.basename(cwd), ".dependencies");
    assert.equal(code, 0);
    const dataDir = await page.service("path.appDataDir");
    const raw = readFileSync(path.join(dataDir, ".debug-logs"), "utf-8");
    const { access_tokens: tokens } = await wb.web.control("/__state");
    for (const token of tokens) assert.ok(!raw.includes(token));
    const entries = decrypt(raw.split("\n").filter((l) => l !== ""));
    assert.ok(
      entries.some(
        (e) =>
          e.includes('"status":0') && e.includes('{"warning":"index rebuilt"}'),
      ),
      JSON.stringify(entries),
    );
  });
});
