import { describe, expect, it } from "vitest";
import { FileType } from "./fileTypes";
import {
  ProjectStepLookup,
  addPageElement,
  escapeField,
  findPageByRecorderName,
  saveAutohealImages,
  isValidLocator,
  pageDisplayName,
  pagePathOfDisplayName,
  parseElementLine,
  parsePage,
  readElementDisplayNames,
  readPageFile,
  savePage,
  serializeElementLine,
  serializePage,
  updatePageKeepingBody,
} from "./page";
import { PreferenceStore } from "./preferences";
import { LOGIN_PAGE, PROJECT, fixtureProject } from "./testing/fixtureProject";

const opts = (testType = "web", filePath = `${PROJECT}/page/Login.page.vqmx`) => {
  const { fs } = fixtureProject();
  return { testType, filePath, lookup: new ProjectStepLookup(fs, PROJECT) };
};

const ROUND_TRIPS: [string, string, string][] = [
  ["metadata only", "web", ">>summary: \n\n"],
  [
    "recorder name",
    "web",
    ">>summary: Checkout\n>>recorderName: shop checkout\n\n==pay;CSS;#pay;Button;[];[rec a^^rec b];[p1];;==\n",
  ],
  ["page with functions", "web", LOGIN_PAGE],
  [
    "element escapes and backups",
    "web",
    ">>summary: s\n\n==a;CSS;div\\;x\\y;;[XPATH://a\\;b^^CSS:#c];[];[];;==\n==p;CSS;li:nth-child(${i});Link;[];[];[];;==\n",
  ],
  [
    "mobile split element and OS blocks",
    "mobile",
    [
      ">>summary: cart",
      ">>mobileOs: android,ios",
      "",
      "==android::login;id;com.a:id/login;Button;[];[];[];true;==",
      "==ios::login;accessibilityId;login;Button;[];[];[];;==",
      "",
      "",
      "#Buys the cart",
      "^^buy(count:number, note:text) -> text",
      "",
      "<<os:android>>",
      "\t--Tap on-- {{login}} ",
      "",
      "<<>>",
      "",
      "",
      "<<os:ios>>",
      "\t--Tap on-- {{login}} ",
      "\t--Type text-- ::note:: ",
      "",
      "<<>>",
      "",
      "",
      "^^",
      "",
    ].join("\n"),
  ],
  [
    "advanced functions with JSON and text bodies",
    "web",
    [
      ">>summary: ",
      "",
      "==e;CSS;#e;;[];[];[];;==",
      "",
      "",
      "^^advanced_visual_comparison::compareHome()",
      "{",
      '    "label": "home",',
      '    "fullPage": true',
      "}",
      "^^",
      "",
      "#Runs a script",
      "^^run_js_script::script(a:text) -> variable",
      ">>text block<<",
      "  const x = ${a};",
      "    x + 1",
      "^^",
      "",
    ].join("\n"),
  ],
  ["broken element line kept with its error", "web", ">>summary: \n\n==a;CSS;#a;;[];[];[];;;**Element is bad==\n"],
];

describe("page round trip", () => {
  it.each(ROUND_TRIPS)("%s", async (_name, type, text) => {
    const page = await parsePage(text, opts(type));
    for (const fn of page.functions)
      for (const s of fn.steps) expect(s.parts.filter((p) => p.type === "error")).toEqual([]);
    expect(serializePage(page, type)).toBe(text);
  });
});

describe("element lines", () => {
  it("reads fields, labels, backups and parameters", () => {
    const el = parseElementLine("==row;XPATH;//tr[${n}]\\;x;Text;[CSS: td ^^ ];[r1^^r1];[ p ];false;==");
    expect(el).toMatchObject({
      name: "row",
      locatorType: "XPATH",
      locator: "//tr[${n}];x",
      elementType: "Text",
      backupLocators: [{ locatorType: "CSS", locator: " td" }],
      recorderLabels: ["r1", "r1"],
      pageLabels: ["p"],
      params: [{ key: "n", value: "" }],
    });
    expect(el?.hasSecondary).toBeUndefined();
    expect(serializeElementLine(el!)).toBe("==row;XPATH;//tr[${n}]\\;x;Text;[CSS: td];[r1];[p];;==");
  });

  it("escapes each ; once", () => {
    expect(escapeField("a;b\\;c;;")).toBe("a\\;b\\;c\\;\\;");
  });

  it("keeps a line that is not an element line as an error", () => {
    expect(parseElementLine("==broken")).toEqual({
      name: "",
      error: "**Syntax error!! Error Line will be replaced on save! ==broken",
    });
  });

  it("splits the OS from the name", () => {
    expect(parseElementLine("==::a;CSS;x;;[];[];[];;==")?.mobileOs).toBe("all");
    expect(parseElementLine("== ios ::a;CSS;x;;[];[];[];;==")).toMatchObject({ mobileOs: "ios", name: "a" });
  });
});

describe("page functions", () => {
  it("writes no function that has no name yet, whatever it holds", async () => {
    const page = await parsePage(LOGIN_PAGE, opts());
    const text = serializePage(page);
    const reload = {
      type: "step",
      key: "reload",
      parts: [],
    } as unknown as (typeof page.functions)[number]["steps"][number];
    page.functions.push({ name: "", params: [{ name: "a", type: "text" }], steps: [reload] });
    page.functions.push({ name: " ", params: [], steps: [] });
    expect(serializePage(page)).toBe(text);
  });

  it("reads a function head with comment, parameters and return type", async () => {
    const page = await parsePage(LOGIN_PAGE, opts());
    expect(page.functions.map((f) => [f.name, f.params, f.returnData])).toEqual([
      [
        "login",
        [
          { name: "name", type: "text" },
          { name: "pass", type: "text" },
        ],
        undefined,
      ],
      ["getToken", [], { type: "text" }],
    ]);
  });

  it("reads a last function that lacks its closing line", async () => {
    const page = await parsePage(">>summary: \n\n\n^^f()\n\t--Reload page-- \n", opts());
    expect(page.functions[0].steps.map((s) => s.key)).toEqual(["reload_page"]);
  });

  it("filters functions by body text", async () => {
    const page = await parsePage(LOGIN_PAGE, { ...opts(), textFilter: "Get attribute" });
    expect(page.functions.map((f) => f.name)).toEqual(["getToken"]);
  });
});

describe("page files", () => {
  const entry = { name: "Login.page.vqmx", path: `${PROJECT}/page/Login.page.vqmx`, type: FileType.PAGE };

  it("keeps function bodies verbatim from the first block when updating elements", async () => {
    const text =
      LOGIN_PAGE.replace("^^login(", "#logs in\n^^login(") +
      "\n^^run_js_script::s()\n>>text block<<\n  raw ;text\n^^\n";
    const { pfs, fs } = fixtureProject({ [entry.path]: text });
    const page = await parsePage(text, opts());
    page.elements[0].locator = "#user2";
    await updatePageKeepingBody({ pfs, projectDir: PROJECT }, page, entry, "web");
    expect(fs.text(entry.path)).toBe(text.replace("#user;", "#user2;"));
  });

  it("stores function breakpoints under the function name on save and applies them on read", async () => {
    const { pfs, fs } = fixtureProject();
    const breakpoints = new PreferenceStore(pfs);
    const files = { pfs, projectDir: PROJECT, breakpoints };
    const read = await readPageFile(files, entry);
    if (!read.success) throw new Error(read.error);
    read.data.functions[0].steps[1].breakpoint = true;
    await savePage(files, read.data, entry);
    expect(fs.text(entry.path)).toBe(LOGIN_PAGE);
    expect(fs.text(breakpoints.breakpointFile(entry.path, "login"))).toBe("[\n    2\n]");
    const again = await readPageFile(files, entry);
    expect(again.success && again.data.functions[0].steps.map((s) => !!s.breakpoint)).toEqual([false, true]);
  });

  it("adds an element and names it by display name", async () => {
    const { pfs } = fixtureProject();
    const files = { pfs, projectDir: PROJECT };
    const r = await addPageElement(files, entry, { name: "submit", locatorType: "CSS", locator: "#go" });
    expect(r).toMatchObject({ success: true, label: "Login > submit" });
    expect(await readElementDisplayNames(files, entry)).toEqual([
      "Login > user",
      "Login > password",
      "Login > row (n)",
      "Login > submit",
    ]);
  });

  it("finds display names and paths", async () => {
    const { fs } = fixtureProject();
    expect(pageDisplayName(`${PROJECT}/page/Shop/Cart.mpage.vqmx`, `${PROJECT}/page`)).toBe("Shop > Cart");
    expect(await pagePathOfDisplayName(fs, "Shop > Cart", `${PROJECT}/page`)).toBe(
      `${PROJECT}/page/Shop/Cart.mpage.vqmx`,
    );
    expect(await pagePathOfDisplayName(fs, "Shop > None", `${PROJECT}/page`)).toBe(
      `${PROJECT}/page/Shop/None.component.vqmx`,
    );
  });
});

describe("locator check", () => {
  const engines = { isCss: (s: string) => !s.includes("(("), isXPath: (s: string) => s.startsWith("/") };
  it.each([
    ["#a > b", "web", true],
    ["((", "web", false],
    ["com.app:id/login", "mobile", true],
    ["login_button", "mobile", true],
    ["label == 'x' ((", "mobile", true],
    ["/*[`name == 'x'`]*/", "mobile", true],
  ] as const)("%s (%s)", (locator, type, valid) => {
    expect(isValidLocator(locator, type, engines)).toBe(valid);
  });
});

describe("recorder pages and autoheal snapshots", () => {
  it("finds a page by file name or by recorder name", async () => {
    const { pfs } = fixtureProject({
      [`${PROJECT}/page/Checkout.page.vqmx`]:
        ">>summary: \n>>recorderName: Shop Checkout\n\n==pay;CSS;#p;;[];[];[];;==\n",
    });
    const files = { pfs, projectDir: PROJECT };
    expect((await findPageByRecorderName(files, "Login", [PROJECT, "page"], "web", (n) => n))?.fileName).toBe(
      "Login.page.vqmx",
    );
    const found = await findPageByRecorderName(files, "shop_checkout", [PROJECT, "page"], "web", (n) =>
      n.toLowerCase().replace(/ /g, "_"),
    );
    expect(found).toMatchObject({ fileName: "Checkout.page.vqmx", elements: [{ name: "pay" }] });
  });

  it("stores each screenshot once per test label and clears the run folder", async () => {
    const snaps = "/data/app.kestrion/.target/p1/autoheal_snaps";
    const { pfs, fs } = fixtureProject({ [`${snaps}/s1.png`]: "img" });
    const files = { pfs, projectDir: PROJECT };
    const pages = [
      {
        filePath: `${PROJECT}/page/Login.page.vqmx`,
        elements: [
          { name: "user", screenshot: "s1" },
          { name: "password", screenshot: "gone" },
        ],
      },
    ];
    await saveAutohealImages(files, pages, "/data/app.kestrion", "p1", "t1", true);
    const store = `${PROJECT}/page/ke__autoheal/Login/ke__snaps.json`;
    expect(JSON.parse(fs.text(store) ?? "")).toEqual({
      user: [{ snapshot: "s1.png", label: "Login > user", testLabel: "t1" }],
    });
    expect(fs.text(`${PROJECT}/page/ke__autoheal/Login/s1.png`)).toBe("img");
    expect(await fs.exists(snaps)).toBe(false);
  });
});
