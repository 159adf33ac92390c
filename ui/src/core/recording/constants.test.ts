import { describe, expect, it } from "vitest";
import type { Step } from "../steps";
import { serializeStep } from "../testCase";
import { PROJECT, fixtureProject } from "../testing/fixtureProject";
import {
  applyNamedConstants,
  readProjectValues,
  recordedLiterals,
  replaceRecordedConstants,
  sameRecordedValue,
  toggleRecordedConstant,
} from "./constants";
import { stepOf } from "./model";

const openUrl = (url: string) => stepOf("open_url", { 1: url }) as Step;
const input = (value: string) => stepOf("input_value", { 1: value, 3: "web > Login > user" }) as Step;
const line = (s: Step) => serializeStep(s).trim();

describe("URL comparison", () => {
  it.each([
    ["https://www.shop.test/a/", "http://shop.test/a", true],
    ["https://shop.test//a//b", "https://shop.test/a/b", true],
    ["https://shop.test/a%20b", "https://shop.test/a b", true],
    ["https://shop.test/?b=2&a=1", "https://shop.test?a=1&b=2", true],
    ["shop.test/login", "https://shop.test/login", true],
    ["https://shop.test/a", "https://shop.test/b", false],
    ["https://shop.test:8080/", "https://shop.test/", false],
    ["https://www2.shop.test/", "https://shop.test/", false],
    ["https://shop.test/?a=1", "https://shop.test/?a=2", false],
  ])("%s vs %s: %s", (a, b, same) => {
    expect(sameRecordedValue(a, b, true)).toBe(same);
  });

  it("text values are compared exactly", () => {
    expect(sameRecordedValue("https://www.shop.test/", "https://shop.test", false)).toBe(false);
  });
});

describe("constant replacement", () => {
  const values = [
    { variable: "urls.SITE_URL", value: "https://shop.test/" },
    { variable: "constants.users.admin", value: "admin" },
    { variable: "secrets.keys.pass", value: "hunter2", secret: true },
  ];
  const steps = [
    openUrl("https://www.shop.test"),
    input("admin"),
    input("hunter2"),
    input("::already"),
    input("other"),
  ];

  it("turns equal literals into references and keeps the pairs", () => {
    const r = replaceRecordedConstants(steps, values);
    expect(r.steps.map(line)).toEqual([
      "--Open URL-- ::urls.SITE_URL::",
      "--Input value-- ::constants.users.admin:: --in-- {{web > Login > user}}",
      "--Input value-- ::secrets.keys.pass:: --in-- {{web > Login > user}}",
      "--Input value-- ::already:: --in-- {{web > Login > user}}",
      "--Input value-- [[other]] --in-- {{web > Login > user}}",
    ]);
    expect(r.replacableConstants.map((p) => [p.step, p.literal, p.variable])).toEqual([
      [0, "https://www.shop.test", "urls.SITE_URL"],
      [1, "admin", "constants.users.admin"],
      [2, "", "secrets.keys.pass"],
    ]);
    expect(JSON.stringify(r)).not.toContain("hunter2");
  });

  it("a pair toggles between literal and reference; a secret never shows its value", () => {
    const r = replaceRecordedConstants(steps, values);
    const [url, , secret] = r.replacableConstants;
    const plain = toggleRecordedConstant(r.steps, url, false);
    expect(line(plain[0])).toBe("--Open URL-- [[https://www.shop.test]]");
    expect(line(toggleRecordedConstant(plain, url, true)[0])).toBe("--Open URL-- ::urls.SITE_URL::");
    expect(line(toggleRecordedConstant(r.steps, secret, false)[2])).toContain("::secrets.keys.pass::");
  });

  it("lists distinct literals and applies the names given at save", () => {
    const recorded = [openUrl("https://shop.test/a"), openUrl("https://shop.test/a"), input("bob"), input("x")];
    expect(recordedLiterals(recorded)).toEqual({ urls: ["https://shop.test/a"], others: ["bob", "x"] });
    const named = applyNamedConstants(
      recorded,
      [{ value: "https://shop.test/a", name: "HOME" }],
      [
        { value: "bob", name: "user" },
        { value: "x", name: "" },
      ],
      "login",
    );
    expect(named.map(line)).toEqual([
      "--Open URL-- ::urls.HOME::",
      "--Open URL-- ::urls.HOME::",
      "--Input value-- ::constants.login.user:: --in-- {{web > Login > user}}",
      "--Input value-- [[x]] --in-- {{web > Login > user}}",
    ]);
  });

  it("reads the project's values for the environment, decrypting secrets", async () => {
    const group = (env: string, constants: { name: string; value: string }[]) => ({
      environments: [env],
      isDefault: env === "default",
      constants: constants.map((c) => ({ ...c, type: "text" })),
    });
    const { pfs } = fixtureProject({
      [`${PROJECT}/global-data/urls.const.vqmx`]: JSON.stringify([
        group("default", [{ name: "SITE_URL", value: "https://shop.test" }]),
        group("qa", [{ name: "SITE_URL", value: "https://qa.shop.test" }]),
      ]),
      [`${PROJECT}/global-data/constants/users.const.vqmx`]: JSON.stringify([
        group("default", [{ name: "admin", value: "root" }]),
      ]),
      [`${PROJECT}/global-data/secrets/keys.secrets.vqmx`]: JSON.stringify([
        group("default", [
          { name: "pass", value: "ENC(hunter2)" },
          { name: "broken", value: "garbage" },
        ]),
      ]),
      [`${PROJECT}/global-data/constants/bad.const.vqmx`]: "{not json",
    });
    const decrypt = async (c: string) => (c.startsWith("ENC(") ? c.slice(4, -1) : undefined);
    const got = await readProjectValues(pfs, PROJECT, "qa", decrypt);
    expect(got).toEqual([
      { variable: "constants.users.admin", value: "root" },
      { variable: "secrets.keys.pass", value: "hunter2", secret: true },
      { variable: "urls.SITE_URL", value: "https://qa.shop.test" },
    ]);
  });
});
