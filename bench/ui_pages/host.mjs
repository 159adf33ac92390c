// Benchmarks through kestrion-host in Debian's Chromium (the e2e build's bench page): real project
// folders written here, each operation timed in the page and printed, never asserted.
// Usage: node host.mjs pages|functions|suites
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { buildDir, isolatedEnv, repoRoot } from "../../tests/e2e/lib/procs.mjs";
import { launchChromium, startUiServer } from "../../tests/e2e/lib/relay.mjs";

const section = process.argv[2] ?? "pages";
const put = (dir, files) => {
  for (const [rel, text] of Object.entries(files)) {
    mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
    writeFileSync(path.join(dir, rel), text);
  }
};
const test = (steps, meta = {}) =>
  Object.entries({ summary: "t", ...meta })
    .map(([k, v]) => `>>${k}: ${v}\n`)
    .join("") +
  "\n" +
  steps.map((s) => s + " \n").join("");

const iso = isolatedEnv();
const log = [];
const server = await startUiServer({
  distDir: path.join(repoRoot, "ui", "dist-e2e"),
  hostArgv: [path.join(buildDir, "kestrion-host")],
  env: iso.env,
  log,
});
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(`${server.url}e2e/bench.html`);
  await page.waitForFunction(() => !!window.__bench, null, { timeout: 60000 });
  const call = (name, ...args) => page.evaluate(([n, a]) => window.__bench[n](...a), [name, args]);
  const report = (what, r, budget) => console.log(`${what}: ${r.ms.toFixed(1)} ms (budget ${budget} ms) ${JSON.stringify({ ...r, ms: undefined })}`);
  const project = (name) => {
    const dir = path.join(iso.root, name);
    put(dir, { "qzp.json": JSON.stringify({ id: name, name, automationTypes: ["web", "api", "mobile"] }) });
    return dir;
  };

  if (section === "pages") {
    const dir = project("pages");
    const elements = Array.from({ length: 2000 }, (_, i) => `==el${i};CSS;#el-${i} > span.item;Input;[XPATH://div[${i}]];[];[];;==`);
    const files = { "page/Big.page.vqmx": ">>summary: big\n\n" + elements.join("\n") + "\n" };
    for (let i = 0; i < 5000; i++)
      files[`test/t${Math.floor(i / 500)}/t${i}.web.tc.vqmx`] = test(
        i % 10 === 0 ? ["--Click on-- {{Big > el7}}", "--Reload page--"] : ["--Click on-- {{Big > el8}}", "--Reload page--"],
      );
    put(dir, files);
    const pagePath = path.join(dir, "page/Big.page.vqmx");
    for (let run = 0; run < 3; run++) {
      report("open a 2,000-element page", await call("openPage", dir, pagePath), 300);
      report("filter it (\"el19\")", await call("filter", "el19"), 300);
    }
    report("rename an element used by 500 of 5,000 tests", await call("renameElement", dir, pagePath, "el7", "seven"), 2000);
  } else if (section === "functions") {
    const dir = project("functions");
    const files = { "page/Login.page.vqmx": ">>summary: login\n\n\n\n^^login()\n\t--Reload page-- \n\n^^\n" };
    for (let i = 0; i < 5000; i++)
      files[`test/t${Math.floor(i / 500)}/t${i}.web.tc.vqmx`] = test(i % 5 === 0 ? ["__Login > login__", "--Reload page--"] : ["--Reload page--"]);
    const api = (i) =>
      `#call ${i}\n^^api${i}(id:text)\n` +
      JSON.stringify(
        {
          method: "POST",
          baseUrl: "::baseUrl",
          path: `/items/\${id}/${i}`,
          request: {
            queryParams: [{ name: "q", value: "::id", type: "text" }],
            headers: [{ name: "X-Trace", value: `t${i}`, type: "text" }],
            body: { type: "json", data: '{\n  "a": 1\n}' },
            auth: { authType: "Bearer Token", bearerToken: "::token" },
          },
          responses: [],
          argumnets: [],
          api_docs: {},
          valid_body: {},
        },
        null,
        4,
      ) +
      "\n^^\n";
    files["api/Big.api.vqmx"] = ">>summary: big\n\n\n" + Array.from({ length: 500 }, (_, i) => api(i)).join("\n");
    put(dir, files);
    for (let run = 0; run < 3; run++) {
      const r = await call("readWriteApis", path.join(dir, "api/Big.api.vqmx"));
      if (r.apis !== 500) throw new Error(`read ${r.apis} APIs`);
      report("read a 500-API collection", { ...r, ms: r.readMs }, 100);
      report("write a 500-API collection", { ...r, ms: r.writeMs }, 100);
    }
    report(
      "rename a page function called from 1,000 of 5,000 tests",
      await call("renameFunction", dir, path.join(dir, "page/Login.page.vqmx"), "Login > login", "Login > signIn"),
      2000,
    );
  } else {
    const dir = project("suites");
    const files = {};
    for (let i = 0; i < 5000; i++)
      files[`test/f${i % 20}/t${i}.web.tc.vqmx`] = test(["--Reload page--"], {
        priority: String(i % 4),
        tags: i % 3 === 0 ? "smoke, login" : "cart",
        feature: i % 2 === 0 ? "auth > Login" : "",
      });
    put(dir, files);
    const suite = {
      testType: "web",
      testFolders: Array.from({ length: 10 }, (_, k) => `f${k}`),
      priority: ["P1", "P2"],
      features: ["auth > Login"],
      tags: [["smoke"], ["login", "cart"]],
      additionalTests: ["f11 > t11.web"],
    };
    for (let run = 0; run < 3; run++) report("suiteTests over 5,000 tests, every filter", await call("listSuiteTests", dir, suite), 1000);
    const rows = ["Test File,Test Type,Summary,Priority,Tags,Action,Action"];
    for (let i = 0; i < 1000; i++) rows.push(`csv${i},web,"Imported, ${i}",P${i % 4},smoke,Open the page,"Click ""Go"" -> Done"`);
    report("import 1,000 CSV rows into a project", await call("importCsv", dir, rows.join("\n")), 2000);
  }
} finally {
  await browser.close();
  await server.close();
  iso.cleanup();
}
