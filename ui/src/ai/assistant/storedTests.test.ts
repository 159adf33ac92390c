import { describe, expect, it } from "vitest";
import { encryptLogLine } from "../../core/debugLog";
import { serviceConfig } from "../../core/web/serviceConfig";
import { storedTestsOf } from "./AgentRunMessageView";

const tests = { t1: { id: "t1", status: "completed", file: { name: "a.web.tc.vqmx" } } };

describe("storedTestsOf", () => {
  it.each([
    ["a map as written now", { aiTests: tests }, tests],
    [
      "an older history's encrypted text",
      { aiTests: encryptLogLine(JSON.stringify(tests), serviceConfig().debugLogPassphrase) },
      tests,
    ],
    ["text that does not decrypt", { aiTests: "not a log line" }, {}],
    ["a list", { aiTests: [tests.t1] }, {}],
    ["no data", undefined, {}],
  ])("%s", (_name, data, want) => {
    expect(storedTestsOf(data)).toEqual(want);
  });
});
