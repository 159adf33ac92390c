// The body of an expanded API function: method and URL on top, the request's tabs below.
import { useContext, useState } from "react";
import {
  type ApiAuth,
  type ApiFunction,
  type GraphQlData,
  HTTP_METHODS,
  type HttpBody,
  HttpBodyType,
  type HttpRequest,
  type KeyValue,
} from "../../../core/apiCollection";
import { deepEqual } from "../../../core/deepEqual";
import { tabPreferenceOf, setTabPreference } from "../../../core/preferences";
import {
  Button,
  ButtonVariant,
  CodeEditor,
  Dropdown,
  FormattedTextInput,
  Text,
  useTheme,
  validateUrl,
} from "../../../kit";
import { UserPreferenceContext } from "../../contexts";
import { ConstantsTable } from "../env/ConstantsTable";
import { useProjectConstants } from "../useProjectConstants";
import { AuthEditor } from "./AuthEditor";
import { type Variable, VariableInput } from "./VariableInput";

export function UrlEditor({
  baseUrl,
  path,
  onChange,
  params = [],
  constants = [],
}: {
  baseUrl: string;
  path: string;
  onChange: (baseUrl: string, path: string) => void;
  /** The function's parameters, suggested in the path. */
  params?: Variable[];
  /** The project's constants: all for the base URL, the text and number ones in the path. */
  constants?: Variable[];
}) {
  const pathSuggestions = [...params, ...constants.filter((c) => c.type === "text" || c.type === "number")].map(
    (v) => ({ name: v.name, kind: "value" as const }),
  );
  return (
    // In a narrow editor the path goes under the base URL rather than past the editor's edge.
    <div style={{ display: "flex", flexWrap: "wrap", alignItems: "flex-start", gap: 4, flex: 1, minWidth: 0 }}>
      <div data-testid="api-base-url" style={{ flex: "0 1 320px", minWidth: 160 }}>
        <VariableInput
          value={baseUrl}
          variables={constants}
          placeholder="Base URL"
          error={(t) => (t.startsWith("::") || t === "" ? undefined : validateUrl(t))}
          onCommit={(v) => onChange(v, path)}
        />
      </div>
      <Text variant="medium" codeVariant="codeGrey" style={{ paddingTop: 4 }}>
        /
      </Text>
      <div data-testid="api-path" style={{ flex: "1 1 220px", minWidth: 0 }}>
        <FormattedTextInput
          text={path}
          placeholder="Path (optional) (type ${ to use variables in path)"
          suggestions={pathSuggestions}
          autoFocus
          onUpdate={(v) => v !== path && onChange(baseUrl, v)}
        />
      </div>
    </div>
  );
}

const BODY_TYPES: { key: HttpBodyType; text: string }[] = [
  { key: "none", text: "None" },
  { key: "json", text: "Json" },
  { key: "text", text: "Text" },
  { key: "form", text: "Form" },
  { key: "graphql", text: "GraphQL" },
];

/** The body after a type change: `data` stays only between the text kinds. */
export function changeBodyType(body: HttpBody | undefined, type: string): HttpBody {
  const old = body?.type ?? HttpBodyType.none;
  const structured = (t: string) => t === HttpBodyType.form || t === HttpBodyType.graphql;
  if (structured(old) || structured(type) || body?.data === undefined) return { type };
  return { type, data: body.data };
}

export function RequestBodyEditor({
  body,
  onChange,
  suggestions = [],
}: {
  body: HttpBody | undefined;
  onChange: (body: HttpBody) => void;
  suggestions?: Variable[];
}) {
  const type = body?.type ?? HttpBodyType.none;
  const form = Array.isArray(body?.data) ? (body?.data as KeyValue[]) : [];
  const gql =
    body?.type === HttpBodyType.graphql && body.data && typeof body.data === "object" && !Array.isArray(body.data)
      ? (body.data as GraphQlData)
      : { query: "", variables: "" };
  const text = typeof body?.data === "string" ? body.data : "";
  return (
    <div data-testid="request-body-editor" style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <div data-testid="body-type" style={{ width: 160 }}>
        <Dropdown
          current={type}
          optionValues={BODY_TYPES}
          onOptionChange={(t) => t !== type && onChange(changeBodyType(body, t))}
        />
      </div>
      {(type === HttpBodyType.json || type === HttpBodyType.text) && (
        <CodeEditor
          key={type}
          content={text}
          language={type === HttpBodyType.json ? "json" : "plaintext"}
          onUpdateContent={(t) => t !== text && onChange({ type, data: t })}
          styles={{ minHeight: 120 }}
        />
      )}
      {type === HttpBodyType.form && (
        <>
          <ConstantsTable
            constants={rowsOrEmpty(form.filter((e) => e.type !== "file"))}
            labels={{ key: "Key", value: "Value", addAction: "+ key - value" }}
            valueSuggestions={suggestions}
            disableVarNameCheck
            onUpdate={(rows) => onChange({ type, data: [...rows, ...form.filter((e) => e.type === "file")] })}
          />
          <ConstantsTable
            constants={rowsOrEmpty(
              form.filter((e) => e.type === "file"),
              "file",
            )}
            type="file"
            labels={{ key: "Key", value: "File Path", addAction: "+ file" }}
            disableVarNameCheck
            onUpdate={(rows) =>
              onChange({
                type,
                data: [...form.filter((e) => e.type !== "file"), ...rows.map((r) => ({ ...r, type: "file" }))],
              })
            }
          />
        </>
      )}
      {type === HttpBodyType.graphql && (
        <div style={{ display: "flex", gap: 8 }}>
          <div style={{ flex: 2 }}>
            <Text variant="smallSemiBold">GraphQL Query</Text>
            <CodeEditor
              content={gql.query}
              language="graphql"
              onUpdateContent={(q) => q !== gql.query && onChange({ type, data: { ...gql, query: q } })}
              styles={{ minHeight: 120 }}
            />
          </div>
          <div style={{ flex: 1 }}>
            <Text variant="smallSemiBold">GraphQL Variables</Text>
            <CodeEditor
              content={gql.variables}
              language="json"
              onUpdateContent={(v) => v !== gql.variables && onChange({ type, data: { ...gql, variables: v } })}
              styles={{ minHeight: 120 }}
            />
          </div>
        </div>
      )}
    </div>
  );
}

/** An empty list shows one empty text row to type into. */
const rowsOrEmpty = (rows: KeyValue[] | undefined, type = "text"): KeyValue[] =>
  rows && rows.length > 0 ? rows : [{ name: "", value: "", type }];

const TABS = [
  { key: "query_params", text: "Query Params" },
  { key: "headers", text: "Headers" },
  { key: "body", text: "Body" },
  { key: "auth", text: "Authorization" },
];

export function HttpRequestEditor({
  httpRequest,
  onUpdate,
  params,
  requestKey,
  constants = [],
}: {
  httpRequest: HttpRequest | undefined;
  onUpdate: (request: HttpRequest) => void;
  params: { name: string; type: string }[];
  requestKey: string;
  /** The project's constants, suggested after the parameters. */
  constants?: Variable[];
}) {
  const palette = useTheme();
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const stored = tabPreferenceOf(userPreference, requestKey);
  const [tab, setTab] = useState(typeof stored === "string" ? stored : "query_params");
  const req = httpRequest ?? {};
  const variables = [...params, ...constants];
  const suggestions = variables.map((p) => ({ name: "::" + p.name, type: p.type }));
  const choose = (key: string) => {
    setTab(key);
    void updateUserPreference((latest) => {
      const rec = structuredClone(latest);
      setTabPreference(rec, requestKey, key);
      return rec;
    }, false);
  };
  return (
    <div data-testid="http-request-editor" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <div role="tablist" style={{ display: "flex", gap: 4, borderBottom: `1px solid ${palette.lineGrey}` }}>
        {TABS.map((t) => (
          <div
            key={t.key}
            role="tab"
            aria-selected={tab === t.key}
            style={{ borderBottom: tab === t.key ? `2px solid ${palette.themePrimary}` : "2px solid transparent" }}
          >
            <Button variant={ButtonVariant.action2} text={t.text} onClick={() => choose(t.key)} />
          </div>
        ))}
      </div>
      {tab === "query_params" && (
        <ConstantsTable
          constants={rowsOrEmpty(req.queryParams)}
          labels={{ key: "Key", value: "Value", addAction: "+ key - value" }}
          valueSuggestions={suggestions}
          disableVarNameCheck
          onUpdate={(rows) => onUpdate({ ...req, queryParams: rows })}
        />
      )}
      {tab === "headers" && (
        <ConstantsTable
          constants={rowsOrEmpty(req.headers)}
          labels={{ key: "Key", value: "Value", addAction: "+ key - value" }}
          valueSuggestions={suggestions}
          disableVarNameCheck
          onUpdate={(rows) => onUpdate({ ...req, headers: rows })}
        />
      )}
      {tab === "body" && (
        <RequestBodyEditor body={req.body} onChange={(body) => onUpdate({ ...req, body })} suggestions={suggestions} />
      )}
      {tab === "auth" && (
        <AuthEditor apiAuth={req.auth} saveContent={(auth: ApiAuth) => onUpdate({ ...req, auth })} localVars={params} />
      )}
    </div>
  );
}

export function ApiFunctionEditor({
  api,
  onChange,
  collectionPath,
}: {
  api: ApiFunction;
  onChange: (api: ApiFunction) => void;
  collectionPath: string;
}) {
  const constants = useProjectConstants();
  const update = (next: ApiFunction) => {
    if (!deepEqual(next, api)) onChange(next);
  };
  return (
    <div
      data-testid="api-function-editor"
      style={{ display: "flex", flexDirection: "column", gap: 8, padding: "0 12px 10px" }}
    >
      <div style={{ display: "flex", alignItems: "flex-start", gap: 8 }}>
        <div data-testid="api-method" style={{ width: 110, flexShrink: 0 }}>
          <Dropdown
            current={api.method}
            options={[...HTTP_METHODS]}
            onOptionChange={(m) => update({ ...api, method: m })}
          />
        </div>
        <UrlEditor
          baseUrl={api.baseUrl}
          path={api.path}
          params={api.params}
          constants={constants}
          onChange={(baseUrl, path) => update({ ...api, baseUrl, path })}
        />
      </div>
      <HttpRequestEditor
        httpRequest={api.request}
        params={api.params}
        constants={constants}
        requestKey={`${collectionPath}#${api.name}`}
        onUpdate={(request) => update({ ...api, request })}
      />
    </div>
  );
}
