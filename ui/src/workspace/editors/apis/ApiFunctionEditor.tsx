// The body of an expanded API function: method and URL on top, the request's tabs below.
import { useContext, useEffect, useState } from "react";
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
import { Button, ButtonVariant, CodeEditor, Dropdown, Text, TextInput, useTheme, validateUrl } from "../../../kit";
import { UserPreferenceContext } from "../../contexts";
import { AuthEditor } from "./AuthEditor";
import { ConstantsTable } from "./tables";

export function UrlEditor({
  baseUrl,
  path,
  onChange,
}: {
  baseUrl: string;
  path: string;
  onChange: (baseUrl: string, path: string) => void;
}) {
  const [base, setBase] = useState(baseUrl);
  const [p, setP] = useState(path);
  useEffect(() => setBase(baseUrl), [baseUrl]);
  useEffect(() => setP(path), [path]);
  const error = base.startsWith("::") ? undefined : base === "" ? undefined : validateUrl(base);
  return (
    <div style={{ display: "flex", alignItems: "flex-start", gap: 4, flex: 1 }}>
      <div data-testid="api-base-url" style={{ width: 320 }}>
        <TextInput
          value={base}
          placeHolder="Base URL"
          onChange={setBase}
          error={error}
          onBlur={(v) => v !== baseUrl && onChange(v, path)}
        />
      </div>
      <Text variant="medium" codeVariant="codeGrey" style={{ paddingTop: 4 }}>
        /
      </Text>
      <div data-testid="api-path" style={{ flex: 1 }}>
        <TextInput
          value={p}
          placeHolder="Path (optional) (type ${ to use variables in path)"
          onChange={setP}
          onBlur={(v) => v !== path && onChange(baseUrl, v)}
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
}: {
  body: HttpBody | undefined;
  onChange: (body: HttpBody) => void;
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
            constants={form.filter((e) => e.type !== "file")}
            labels={{ key: "Key", value: "Value", addAction: "+ key - value" }}
            onUpdate={(rows) => onChange({ type, data: [...rows, ...form.filter((e) => e.type === "file")] })}
          />
          <ConstantsTable
            constants={form.filter((e) => e.type === "file")}
            type="file"
            labels={{ key: "Key", value: "File Path", addAction: "+ file" }}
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
}: {
  httpRequest: HttpRequest | undefined;
  onUpdate: (request: HttpRequest) => void;
  params: { name: string; type: string }[];
  requestKey: string;
}) {
  const palette = useTheme();
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const stored = tabPreferenceOf(userPreference, requestKey);
  const [tab, setTab] = useState(typeof stored === "string" ? stored : "query_params");
  const req = httpRequest ?? {};
  const suggestions = params.map((p) => ({ name: "::" + p.name, type: p.type }));
  const choose = (key: string) => {
    setTab(key);
    const rec = structuredClone(userPreference);
    setTabPreference(rec, requestKey, key);
    void updateUserPreference(rec, false);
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
          constants={req.queryParams ?? []}
          labels={{ key: "Key", value: "Value", addAction: "+ key - value" }}
          valueSuggestions={suggestions}
          disableVarNameCheck
          onUpdate={(rows) => onUpdate({ ...req, queryParams: rows })}
        />
      )}
      {tab === "headers" && (
        <ConstantsTable
          constants={req.headers ?? []}
          labels={{ key: "Key", value: "Value", addAction: "+ key - value" }}
          valueSuggestions={suggestions}
          disableVarNameCheck
          onUpdate={(rows) => onUpdate({ ...req, headers: rows })}
        />
      )}
      {tab === "body" && <RequestBodyEditor body={req.body} onChange={(body) => onUpdate({ ...req, body })} />}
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
  const update = (next: ApiFunction) => {
    if (!deepEqual(next, api)) onChange(next);
  };
  return (
    <div
      data-testid="api-function-editor"
      style={{ display: "flex", flexDirection: "column", gap: 8, padding: "0 12px 10px" }}
    >
      <div style={{ display: "flex", alignItems: "flex-start", gap: 8 }}>
        <div data-testid="api-method" style={{ width: 110 }}>
          <Dropdown
            current={api.method}
            options={[...HTTP_METHODS]}
            onOptionChange={(m) => update({ ...api, method: m })}
          />
        </div>
        <UrlEditor
          baseUrl={api.baseUrl}
          path={api.path}
          onChange={(baseUrl, path) => update({ ...api, baseUrl, path })}
        />
      </div>
      <HttpRequestEditor
        httpRequest={api.request}
        params={api.params}
        requestKey={`${collectionPath}#${api.name}`}
        onUpdate={(request) => update({ ...api, request })}
      />
    </div>
  );
}
