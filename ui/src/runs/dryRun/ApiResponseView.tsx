// An API's response after a dry run: address, status, and the headers and body in tabs (the body
// first when there is one). Everything is read-only.
import { Pivot, PivotItem } from "@fluentui/react";
import { useMemo } from "react";
import { type ApiResponse, headerRows } from "../../core/runner/dryRun";
import { CodeEditor, Text, useTheme } from "../../kit";
import { LargeBodyView } from "./LargeBodyView";

// Past this size the editor's whole-text colouring is too slow to wait for.
const LARGE_BODY = 100_000;

export function ApiResponseView({ response }: { response: ApiResponse }) {
  const palette = useTheme();
  const rows = useMemo(() => headerRows(response.headers), [response.headers]);
  const cell = { padding: "4px 8px", borderBottom: `1px solid ${palette.lineGrey}`, textAlign: "left" as const };
  const headers = (
    <PivotItem headerText="Response Headers" itemKey="headers" key="headers">
      <table data-testid="api-response-headers" style={{ borderCollapse: "collapse", width: "100%", marginTop: 8 }}>
        <thead>
          <tr>
            <th style={cell}>
              <Text variant="smallBold">Header key</Text>
            </th>
            <th style={cell}>
              <Text variant="smallBold">Header value</Text>
            </th>
          </tr>
        </thead>
        <tbody>
          {rows.map((r) => (
            <tr key={r.key}>
              <td style={cell}>
                <Text variant="small">{r.key}</Text>
              </td>
              <td style={{ ...cell, wordBreak: "break-all" }}>
                <Text variant="small">{r.value}</Text>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </PivotItem>
  );
  const body = (
    <PivotItem headerText="Response Body" itemKey="body" key="body">
      <div data-testid="api-response-body" style={{ marginTop: 8, maxHeight: 360, overflow: "auto" }}>
        {response.body.length > LARGE_BODY ? (
          <LargeBodyView body={response.body} bodyType={response.bodyType} />
        ) : (
          <CodeEditor content={response.body} language={response.bodyType} readOnly styles={{ width: "100%" }} />
        )}
      </div>
    </PivotItem>
  );
  const hasBody = response.body !== "";
  return (
    <div data-testid="api-response" style={{ display: "flex", flexDirection: "column", gap: 4 }}>
      <Text variant="mediumBold">API Response:</Text>
      <Text variant="small" codeVariant="codeGrey">{`Url = ${response.url}`}</Text>
      <Text variant="small" codeVariant="codeGrey">{`Status = ${response.status}`}</Text>
      <Pivot defaultSelectedKey={hasBody ? "body" : "headers"}>{hasBody ? [body, headers] : [headers, body]}</Pivot>
    </div>
  );
}
