// Generated project files shared by the benches that drive Chromium and the real window.

export const QZP = JSON.stringify({ id: "p-1", name: "Checkout Flow" });
export const LOGIN_PAGE = ">>summary: Login\n\n==user;CSS;#user;Input;[];[];[];;==\n";

const META = ">>testDataType: \n>>summary: big\n>>tags: \n>>feature: \n>>priority: \n";

/** A 5,000-step test: a code block every 25th step (200), a page reference every 100th (50). */
export function bigTest() {
  const lines = [META, ""];
  for (let i = 1; i <= 5000; i++) {
    if (i % 25 === 0) lines.push(">{", `const n${i} = ${i};`, `console.log(n${i});`, "}<");
    else if (i % 100 === 1) lines.push(`--Input value-- [[value${i}]] --in-- {{Login > user}} `);
    else lines.push("--Reload page-- ");
  }
  return lines.join("\n") + "\n";
}

/** A test whose detailed steps are a table of `rows` rows. */
export function detailedTest(rows = 500) {
  const text = Array.from({ length: rows }, (_, i) => `Step ${i} --> Result ${i}`);
  return `${META}^^detailed_steps\n${text.join("\n")}\n^^\n\n--Reload page-- \n`;
}

/**
 * `total` test files: a 5,000-file folder "_big" whose first `users` tests use the Login page,
 * the rest in folders of 500.
 */
export function explorerFiles(total = 40000, { big = 5000, users = 1000 } = {}) {
  const files = { "qzp.json": QZP, "page/Login.page.vqmx": LOGIN_PAGE };
  const plain = ">>summary: t\n\n\n--Reload page-- \n";
  const using = ">>summary: t\n\n\n--Input value-- [[ann]] --in-- {{Login > user}} \n";
  // "_big" sorts before the "area" folders, so its row is among those mounted at every size.
  for (let i = 0; i < big; i++) files[`test/_big/case${i}.web.tc.vqmx`] = i < users ? using : plain;
  // Counted as they are added: asking the object for its key count each time is quadratic.
  for (let i = 0, count = Object.keys(files).length; count < total + 2; i++, count++)
    files[`test/area${Math.floor(i / 500)}/case${i}.web.tc.vqmx`] = plain;
  return files;
}

/** The lines of the 5 MB JSON body both benches open read-only. */
export const LARGE_JSON_LINES = 56000;

/** A JSON object of `lines` lines, as the code-editor bench page builds it. */
export function jsonBody(lines = 2000) {
  const rows = [];
  for (let i = 0; rows.length < lines - 2; i++)
    rows.push(`  "key${i}": { "id": ${i}, "name": "item ${i}", "tags": ["a", "b"], "active": ${i % 2 === 0} },`);
  rows[rows.length - 1] = rows[rows.length - 1].slice(0, -1);
  return ["{", ...rows, "}"].join("\n");
}

/** An API collection of one POST API whose body is the JSON text `body`. */
export function apiCollection(body) {
  const api = {
    method: "POST",
    baseUrl: "https://api.example.test",
    path: "/items",
    request: { queryParams: [], headers: [], body: { type: "json", data: body } },
    responses: [],
    argumnets: [],
    api_docs: {},
    valid_body: {},
  };
  return `>>summary: items\n\n\n^^createItems()\n${JSON.stringify(api, null, 4)}\n^^\n`;
}

/** A constants file of `groups` groups of `perGroup` text constants c0…, as the editor writes it. */
export function bigConstants(groups = 10, perGroup = 500) {
  const constants = Array.from({ length: perGroup }, (_, i) => ({ name: `c${i}`, type: "text", value: `v${i}` }));
  const list = Array.from({ length: groups }, (_, g) => ({
    environments: [g === 0 ? "default" : `env${g}`],
    isDefault: g === 0,
    constants,
  }));
  return JSON.stringify(list, null, 4);
}
