// Custom functions, hooks and API collections in Chromium against kestrion-host on a real project
// opened from the welcome screen: a custom function made in its editor, called from a test and a
// hook through their step lists, then renamed (the callers' bytes checked); an API with Basic auth (masked, then revealed)
// and a form body; a hooks file's test types changed through the reset confirm; a page function
// renamed in the page editor moves its nodes in the project's database.db.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { waitFor } from "./lib/procs.mjs";
import { startWorkbench, returningUser } from "./lib/workbench.mjs";

const WEB_HOOK = [
  ">>testTypes: web",
  ">>forAllTests: true",
  "^^beforeAll()",
  "\t--Open URL-- [[https://shop.test]] ",
  "",
  "^^",
  "",
].join("\n");

const FILES = {
  "qzp.json": JSON.stringify({ id: "p-1", name: "Checkout Flow" }),
  "test/Login.web.tc.vqmx": ">>type: web_test\n",
  "custom-functions/functions/utils.fn.vqmx": ">>summary: helpers\n",
  "custom-functions/hooks/web.hook.vqmx": WEB_HOOK,
  "custom-functions/hooks/calls.hook.vqmx": ">>testTypes: web, api\n>>forAllTests: false",
  "api/users.api.vqmx": ">>type: apis\n",
  "page/Login.page.vqmx": ">>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n\n\n^^login()\n\t--Click on-- {{user}} \n\n^^\n",
  "test/Checkout.web.tc.vqmx": ">>summary: checkout\n\n__Login > login__ \n__Login > login2__ \n",
  "global-data/urls.const.vqmx": JSON.stringify([
    {
      environments: ["default"],
      isDefault: true,
      constants: [{ name: "API_URL", type: "url", value: "https://api.example.test" }],
    },
  ]),
};

const callerTest = (name) =>
  [
    ">>summary: greets",
    "",
    `__Common::utils > ${name}__ [[Ann]] `,
    `::t = __Common::utils > ${name}__ [[Bob]] `,
    "__Common::utils > greeting__ [[Cy]] ",
    `__Web::utils > ${name}__ [[Di]] `,
    "",
  ].join("\n");
describe("functions, hooks and API collections", () => {
  let wb;
  let project;
  let page;
  const file = (rel) => path.join(project, rel);
  const read = (rel) => readFileSync(file(rel), "utf8");
  const waitForFile = (rel, check, what) =>
    waitFor(
      () => {
        try {
          return check(read(rel));
        } catch {
          return false;
        }
      },
      { timeoutMs: 30000, what },
    );

  before(async () => {
    wb = await startWorkbench({ name: "functions" });
    project = wb.project("shop", FILES);
    page = await wb.openPage({ viewport: { width: 1280, height: 860 } });
    await wb.signInAndOpen(page, project, { userPreference: returningUser });
  });

  after(async () => {
    await wb?.stop();
  });

  const openFromExplorer = async (nav, row) => {
    await page.click(`[data-testid=nav-item-${nav}]`);
    await page.click(`[data-testid=explorer-row] >> text=${row}`);
  };
  const pick = async (container, option) => {
    await page.click(`${container} .ms-Dropdown`);
    await page.click(`.ms-Dropdown-items [role=option] >> text="${option}"`);
  };
  const fillAndEnter = async (selector, text) => {
    await page.fill(selector, text);
    await page.press(selector, "Enter");
  };

  test("a custom function with an argument and a return type, called from a test and a hook, then renamed", async () => {
    await openFromExplorer("library_functions", "utils.fn");
    const editor = "[data-testid=custom-functions-editor]";
    await page.waitForSelector(`${editor} >> text=+ Add Advanced Function`);
    await page.click(`${editor} >> text=+ Add Function`);
    await fillAndEnter(`${editor} input[placeholder='Function name']`, "greet");
    await page.click(`${editor} >> text=+ Add Argument`);
    await fillAndEnter(
      `${editor} [data-testid=function-param] input[placeholder=argument]`,
      "who",
    );
    await pick(`${editor} [data-testid=return-type]`, "text");
    await page.shot("custom-function-header");
    await page.click(`${editor} [data-testid=function-done]`);
    await waitForFile(
      "custom-functions/functions/utils.fn.vqmx",
      (t) => t.includes("^^Common::greet(who:text) -> text\n"),
      "the function written",
    );
    await page.waitForSelector(
      `${editor} [data-testid=function-row] >> text=greet`,
    );
    await page.waitForSelector(`${editor} [data-testid=step-list-footer]`);
    await page.shot("custom-function");

    // Called from a test and from a hook through their step lists, as a user adds a step.
    const callThrough = async (container, argument, rel) => {
      await page.click(`${container} >> text=+ Add Step`);
      await page.fill(`${container} input[aria-label='Add step']`, "greet");
      await page.click("[role=option] >> text=utils > greet");
      await page.fill(`${container} input[aria-label=who]`, argument);
      await page.press(`${container} input[aria-label=who]`, "Enter");
      await waitForFile(rel, (t) => t.includes(`__Common::utils > greet__ [[${argument}]] `), `the call in ${rel}`);
    };
    await openFromExplorer("test_case", "Login.web.tc");
    await callThrough("[data-testid=test-case-editor]", "Ann", "test/Login.web.tc.vqmx");
    await page.shot("custom-function-called");
    await openFromExplorer("library_functions", "calls.hook");
    const hooks = "[data-testid=hooks-editor]";
    await page.click(`${hooks} >> text=+ Add beforeEach`);
    await callThrough(hooks, "Eve", "custom-functions/hooks/calls.hook.vqmx");
    const renamedCall = (rel) => read(rel).split("__Common::utils > greet__").join("__Common::utils > welcome__");
    const called = {
      "test/Login.web.tc.vqmx": renamedCall("test/Login.web.tc.vqmx"),
      "custom-functions/hooks/calls.hook.vqmx": renamedCall("custom-functions/hooks/calls.hook.vqmx"),
    };
    // Look-alike names beside the calls must stay.
    writeFileSync(file("test/Greet.web.tc.vqmx"), callerTest("greet"));
    const untouched = {
      "custom-functions/hooks/web.hook.vqmx": WEB_HOOK,
    };

    await page.click("[data-testid=file-tab] >> text=utils.fn");
    await page.click(`${editor} [data-testid=function-row] >> text=greet`);
    await fillAndEnter(
      `${editor} input[placeholder='Function name']`,
      "welcome",
    );
    await page.click(`${editor} [data-testid=function-done]`);
    await waitForFile(
      "test/Greet.web.tc.vqmx",
      (t) =>
        t ===
        callerTest("welcome").replace(
          "__Web::utils > welcome__",
          "__Web::utils > greet__",
        ),
      "the test's calls renamed",
    );
    for (const [rel, text] of Object.entries(called))
      await waitForFile(rel, (t) => t === text, `the call in ${rel} renamed`);
    const fn = read("custom-functions/functions/utils.fn.vqmx");
    assert.match(fn, /\^\^Common::welcome\(who:text\) -> text\n/);
    assert.doesNotMatch(fn, /greet/);
    for (const [rel, text] of Object.entries(untouched))
      assert.equal(read(rel), text, `${rel} stays as it was`);
    await page.waitForSelector(
      `${editor} [data-testid=function-row] >> text=welcome`,
    );
    await page.shot("custom-function-renamed");
    assert.deepEqual(page.errors, []);
  });

  test("an API with Basic auth (masked until clicked) and a form body", async () => {
    await openFromExplorer("api", "users.api");
    const editor = "[data-testid=api-collection-editor]";
    await page.click(`${editor} >> text=+ Add API`);
    await fillAndEnter(`${editor} input[placeholder='API name']`, "createUser");
    await page.click(`${editor} [data-testid=function-done]`);
    await waitForFile(
      "api/users.api.vqmx",
      (t) => t.includes("^^createUser()\n"),
      "the API written",
    );
    await pick(`${editor} [data-testid=api-method]`, "POST");
    // The project's constants are offered for the base URL.
    await page.click(`${editor} [data-testid=api-base-url] input`);
    await page.waitForSelector("[role=option] >> text=::urls.API_URL");
    await page.shot("api-base-url-constants");
    await page.fill(
      `${editor} [data-testid=api-base-url] input`,
      "https://api.example.test",
    );
    await page.press(`${editor} [data-testid=api-base-url] input`, "Tab");
    await page.click(`${editor} [data-testid=api-path] [role=button]`);
    await page.fill(`${editor} [data-testid=api-path] input`, "/users");
    await page.press(`${editor} [data-testid=api-path] input`, "Tab");

    await page.click(`${editor} [role=tab] >> text=Authorization`);
    await pick(`${editor} [data-testid=auth-type]`, "Basic Auth");
    await page.fill(`${editor} [data-testid=auth-username] input`, "admin");
    await page.press(`${editor} [data-testid=auth-username] input`, "Tab");
    await page.fill(`${editor} [data-testid=auth-password] input`, "s3cret");
    await page.press(`${editor} [data-testid=auth-password] input`, "Tab");
    const password = page.locator(`${editor} [data-testid=auth-password]`);
    await waitFor(
      async () => (await password.getAttribute("data-masked")) === "true",
      { timeoutMs: 15000, what: "the password masked" },
    );
    assert.equal((await password.innerText()).trim(), "************");
    assert.doesNotMatch(await page.locator(editor).innerText(), /s3cret/);
    await page.shot("api-auth-masked");
    await password.click();
    await page.waitForSelector(
      `${editor} [data-testid=auth-password][data-masked=false] input`,
    );
    assert.equal(
      await page.inputValue(`${editor} [data-testid=auth-password] input`),
      "s3cret",
    );
    await page.shot("api-auth-revealed");
    await page.press(`${editor} [data-testid=auth-password] input`, "Tab");

    await page.click(`${editor} [role=tab] >> text=Body`);
    await pick(`${editor} [data-testid=body-type]`, "Form");
    const formTable = `${editor} [data-testid=request-body-editor] [data-testid=constants-table] >> nth=0`;
    await page.fill(`${formTable} >> input[aria-label='Name 1']`, "name");
    await page.press(`${formTable} >> input[aria-label='Name 1']`, "Tab");
    await page.fill(`${formTable} >> input[aria-label='Value 1']`, "Ann");
    await page.press(`${formTable} >> input[aria-label='Value 1']`, "Tab");
    await page.shot("api-form-body");

    await waitForFile(
      "api/users.api.vqmx",
      (t) => t.includes('"value": "Ann"') && t.includes('"password": "s3cret"'),
      "the request written",
    );
    const text = read("api/users.api.vqmx");
    const json = JSON.parse(
      text.slice(text.indexOf("{"), text.lastIndexOf("}") + 1),
    );
    assert.equal(json.method, "POST");
    assert.equal(json.baseUrl, "https://api.example.test");
    assert.equal(json.path, "/users");
    assert.deepEqual(json.request.auth, {
      authType: "Basic Auth",
      userName: "admin",
      password: "s3cret",
    });
    assert.deepEqual(json.request.body, {
      type: "form",
      data: [{ name: "name", value: "Ann", type: "text" }],
    });
    assert.deepEqual(Object.keys(json), [
      "method",
      "baseUrl",
      "path",
      "request",
      "responses",
      "argumnets",
      "api_docs",
      "valid_body",
    ]);
    assert.deepEqual(page.errors, []);
  });

  test("a web-only hooks file takes another test type only through the reset confirm", async () => {
    await openFromExplorer("library_functions", "web.hook");
    const editor = "[data-testid=hooks-editor]";
    await page.waitForSelector(
      `${editor} >> text=Test hooks are functions executed at different licycle of test execution`,
    );
    await page.waitForSelector(
      `${editor} [data-testid=function-panel][data-function-name=beforeAll]`,
    );
    await page.waitForSelector(`${editor} >> text=+ Add afterAll`);
    await page.shot("hooks");
    await page.click(
      `${editor} [data-testid=hooks-type-api] .ms-Checkbox-label`,
    );
    await page.waitForSelector(
      `${editor} [data-testid=hooks-reset-warning] >> text=You can add new hook file for other test types.`,
    );
    assert.equal(
      read("custom-functions/hooks/web.hook.vqmx"),
      WEB_HOOK,
      "nothing is written before the confirm",
    );
    await page.shot("hooks-reset-warning");
    await page.click(`${editor} [data-testid=hooks-reset-confirm]`);
    await waitForFile(
      "custom-functions/hooks/web.hook.vqmx",
      (t) => t === ">>testTypes: web, api\n>>forAllTests: true",
      "the hooks reset",
    );
    await page.waitForSelector(`${editor} >> text=+ Add beforeAll`);
    assert.deepEqual(page.errors, []);
  });

  test("a page function renamed in the page editor moves its nodes in database.db", async () => {
    // A real flow graph made by the native commands: one node for the page function.
    await page.command("initialize_db", { projPath: project });
    await page.command("create_initial_node", { projPath: project, nodeId: "n-login", nodeName: "login" });
    const [row] = await page.command("find_functions_in_files", { projPath: project, filePath: "" });
    await page.command("update_fnnodes_by_id", {
      projPath: project,
      updatedParams: { fn_id: row.id, file_path: "Login > login" },
    });
    assert.equal((await page.command("find_functions", { projPath: project, name: "Login > login" })).length, 1);

    await openFromExplorer("test_page", "Login.page");
    await page.click("[data-testid=page-editor] [role=tab] >> text=Functions");
    const editor = "[data-testid=page-functions]";
    // The first click opens the function, the second its header.
    await page.click(`${editor} [data-testid=function-row] >> text=login`);
    await page.waitForSelector(`${editor} [data-testid=step-row]`, { timeout: 30000 });
    await page.shot("page-functions");
    await page.click(`${editor} [data-testid=function-row] >> text=login`);
    await fillAndEnter(`${editor} input[placeholder='Function name']`, "signIn");
    await page.click(`${editor} [data-testid=function-done]`);
    await waitForFile("page/Login.page.vqmx", (t) => t.includes("^^signIn()\n"), "the page written");
    await waitForFile(
      "test/Checkout.web.tc.vqmx",
      (t) => t === ">>summary: checkout\n\n__Login > signIn__ \n__Login > login2__ \n",
      "the caller renamed",
    );
    await waitFor(
      async () => (await page.command("find_functions", { projPath: project, name: "Login > signIn" })).length === 1,
      { timeoutMs: 30000, what: "the node moved to the new name" },
    );
    const [moved] = await page.command("find_functions", { projPath: project, name: "Login > signIn" });
    assert.equal(moved.id, row.id);
    assert.equal(moved.label, "signIn");
    assert.deepEqual(await page.command("find_functions", { projPath: project, name: "Login > login" }), []);
    await page.shot("page-function-renamed");
    assert.deepEqual(page.errors, []);
  });
});
