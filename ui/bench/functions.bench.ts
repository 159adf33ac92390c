import { bench, describe } from "vitest";
import {
  type ApiFunction,
  newApiFunction,
  parseApiCollectionText,
  serializeApiCollection,
} from "../src/core/apiCollection";
import { renameFunctionReferences } from "../src/core/functionList";
import { PROJECT, fixtureProject } from "../src/core/testing/fixtureProject";

const apis: ApiFunction[] = Array.from({ length: 500 }, (_, i) => ({
  ...newApiFunction(),
  name: `api${i}`,
  comment: `call ${i}`,
  params: [{ name: "id", type: "text" }],
  method: "POST",
  baseUrl: "::baseUrl",
  path: `/items/\${id}/${i}`,
  request: {
    queryParams: [{ name: "q", value: "::id", type: "text" }],
    headers: [{ name: "X-Trace", value: `t${i}`, type: "text" }],
    body: { type: "json", data: '{\n  "a": 1\n}' },
    auth: { authType: "Bearer Token", bearerToken: "::token" },
  },
}));
const text = serializeApiCollection({ summary: "big", apis });

const tests: Record<string, string> = {};
for (let i = 0; i < 5000; i++)
  tests[`${PROJECT}/test/t${i}.web.tc.vqmx`] =
    ">>summary: t\n\n" +
    (i % 5 === 0 ? "__Login > login__ [[u]] [[p]] \n" : "--Reload page-- \n") +
    "--Reload page-- \n";

describe("API collections", () => {
  bench("read 500 APIs", () => {
    parseApiCollectionText(text);
  });
  bench("write 500 APIs", () => {
    serializeApiCollection({ summary: "big", apis });
  });
});

describe("rename", () => {
  bench(
    "rename a page function called from 1,000 of 5,000 tests (in memory)",
    async () => {
      const { pfs } = fixtureProject(tests);
      await renameFunctionReferences(pfs, pfs.env.commands, PROJECT, {
        kind: "function",
        filePath: `${PROJECT}/page/Login.page.vqmx`,
        from: "Login > login",
        to: "Login > signIn",
      });
    },
    { iterations: 3 },
  );
});
