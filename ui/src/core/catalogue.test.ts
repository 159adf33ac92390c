import { describe, expect, it } from "vitest";
import {
  ApiStepTemplates,
  CommonStepTemplates,
  ConsoleLogStepTemplates,
  DatabaseStepTemplates,
  DownloadStepTemplates,
  LibraryStepTemplates,
  MobileStepTemplates,
  NetworkLogStepTemplates,
  WebOwnStepTemplates,
  WebStepTemplates,
  advancedTemplateByKey,
  advancedTemplatesFor,
} from "./catalogue";
import { STEP_PART_TYPES } from "./steps";

const ALL = [
  ...WebStepTemplates,
  ...ApiStepTemplates,
  ...CommonStepTemplates,
  ...DatabaseStepTemplates,
  ...MobileStepTemplates,
  ...LibraryStepTemplates(),
];

describe("step catalogue", () => {
  it("has the list sizes", () => {
    expect(
      [WebOwnStepTemplates, NetworkLogStepTemplates, ConsoleLogStepTemplates, DownloadStepTemplates].map(
        (l) => l.length,
      ),
    ).toEqual([96, 22, 9, 5]);
    expect(
      [
        WebStepTemplates,
        ApiStepTemplates,
        CommonStepTemplates,
        DatabaseStepTemplates,
        MobileStepTemplates,
        LibraryStepTemplates(),
      ].map((l) => l.length),
    ).toEqual([132, 11, 20, 3, 60, 50]);
    expect(ALL.length + advancedTemplatesFor().length).toBe(287);
  });

  it("has unique keys, including the misspelt ones", () => {
    const keys = [...ALL.map((t) => t.key), ...advancedTemplatesFor().map((t) => t.key)];
    expect(new Set(keys).size).toBe(keys.length);
    expect(keys).toContain("get_http_response_staus");
    expect(keys).toContain("networkLog.query_netwrok_logs");
  });

  it("starts every template with its action words and types every part", () => {
    for (const t of ALL) {
      expect(t.parts[0]).toMatchObject({ type: "action", placeholder: "Choose action" });
      for (const p of t.parts) expect(STEP_PART_TYPES).toContain(p.type);
      for (const p of t.parts.slice(1)) if (p.type === "action") expect(p.readonly).toBe(true);
    }
  });

  it("keeps the catalogue's own texts", () => {
    const byKey = new Map(ALL.map((t) => [t.key, t]));
    expect(byKey.get("networkLog.verify_last_network_log_status")?.parts[0].content).toBe(
      "Verify last network logs status",
    );
    expect(byKey.get("verify_db_query_response")?.parts[1]).toMatchObject({
      type: "response_from_db",
      placeholder: "Database query reponse",
    });
    expect(byKey.get("call_api_with_json")?.parts[2]).toMatchObject({ type: "json", defaultValue: "{}" });
    expect(byKey.get("call_api")?.parts[1]).toMatchObject({ type: "api", isCustomFunction: true });
    expect(byKey.get("verify_number")?.parts[2].definedValues).toEqual(["==", "!=", ">", "<", ">=", "<="]);
    expect(byKey.get("math.sum")?.parts[1]).toMatchObject({ type: "array", arrayType: "number" });
    expect(byKey.get("get_page_url")?.returnData).toEqual({ type: "url", placeHolder: "pageUrl" });
    expect(byKey.get("verify_text")?.category).toBe("Validations");
    expect(byKey.get("wait_time")?.category).toBe("Common");
  });

  it("gives default labels only to the accessibility templates", () => {
    expect(ALL.filter((t) => t.defaultLabels).map((t) => [t.key, t.defaultLabels])).toEqual([
      ["verify_page_a11y", ["accessibility"]],
      ["verify_page_a11y_soft_assert", ["accessibility"]],
      ["verify_element_a11y", ["accessibility"]],
    ]);
  });

  it("selects advanced templates by test type", () => {
    expect(advancedTemplatesFor().map((t) => t.key)).toEqual([
      "advanced_visual_comparison",
      "run_js_script",
      "select_date_in_date_picker",
      "networkLog.query_netwrok_logs",
      "consoleLog.query_console_logs",
      "csv.advanced_csv_read",
      "csv.advanced_csv_write",
      "excel.advanced_excel_read",
      "math.advanced_number_format",
      "math.custom_formula",
      "math.custom_formula_with_format",
    ]);
    expect(advancedTemplatesFor(["mobile"]).length).toBe(6);
    expect(advancedTemplatesFor(["web"]).length).toBe(11);
    expect(advancedTemplateByKey(" ")).toBeUndefined();
    expect(advancedTemplateByKey("run_js_script")?.blockData).toEqual({
      name: "javascript",
      label: "JavaScript code",
      dataType: "js",
    });
  });
});
