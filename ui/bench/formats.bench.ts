import { bench, describe } from "vitest";
import { MemoryFileSystem } from "../src/core/memoryFileSystem";
import { ProjectStepLookup, parsePage, serializePage } from "../src/core/page";
import { parseTestCase, serializeTestCase } from "../src/core/testCase";

const PROJECT = "/bench/proj";

function pageText(elements: number): string {
  const lines = [">>summary: big page", ""];
  for (let i = 0; i < elements; i++)
    lines.push(`==el${i};CSS;#form > div:nth-child(${i}) input\\;x;Input;[XPATH://div[${i}]];[rec${i}];[];;==`);
  lines.push("", "");
  for (let f = 0; f < 50; f++)
    lines.push(
      `^^fn${f}(a:text, n:number) -> text`,
      "\t--Input value-- ::a:: --in-- {{el1}} ",
      "\t::value = --Get text of-- {{el2}} ",
      "",
      "^^",
      "",
    );
  return lines.join("\n");
}

const STEP_LINES = [
  "--Open URL-- [[https://shop.example/login]] ",
  "--Click on-- {{Big > el10}} ",
  "--Input value-- [[bob]] --in-- {{Big > el11}} ",
  "::elementText = --Get text of-- {{Big > el12}} ",
  "--Verify text-- ::elementText:: contains [[Welcome]] ",
  "::r = __Big > fn3__ [[x]] [[2]] ",
  "#a comment ",
  "--Wait for-- {{Big > el13}} --to be visible within-- [[500]] --milliseconds-- ",
  "--Click on-- {{Big > el14}} --if visible-- ",
  "#--Reload page--",
];

function testCaseText(steps: number): string {
  const meta = [
    "testDataType",
    "summary",
    "tags",
    "feature",
    "ticketUrl",
    "testCaseId",
    "importSource",
    "priority",
    "aiRequestId",
  ]
    .map((k) => `>>${k}: \n`)
    .join("");
  let body = "";
  for (let i = 0; i < steps; i++) body += STEP_LINES[i % STEP_LINES.length] + "\n";
  return meta + "\n\n" + body + "\n";
}

const page = pageText(2000);
const tcText = testCaseText(5000);
const fs = new MemoryFileSystem({ [`${PROJECT}/page/Big.page.vqmx`]: page });

const parsedPage = await parsePage(page, {
  testType: "web",
  filePath: `${PROJECT}/page/Big.page.vqmx`,
  lookup: new ProjectStepLookup(fs, PROJECT),
});
const parsedTc = await parseTestCase(tcText, { testType: "web", lookup: new ProjectStepLookup(fs, PROJECT) });
if (serializeTestCase(parsedTc) !== tcText || serializePage(parsedPage) !== page)
  throw new Error("bench fixtures do not round-trip");

describe("test case, 5,000 steps", () => {
  bench("read", async () => {
    await parseTestCase(tcText, { testType: "web", lookup: new ProjectStepLookup(fs, PROJECT) });
  });
  bench("write", () => {
    serializeTestCase(parsedTc);
  });
});

describe("page, 2,000 elements and 50 functions", () => {
  bench("read", async () => {
    await parsePage(page, {
      testType: "web",
      filePath: `${PROJECT}/page/Big.page.vqmx`,
      lookup: new ProjectStepLookup(fs, PROJECT),
    });
  });
  bench("write", () => {
    serializePage(parsedPage);
  });
});
