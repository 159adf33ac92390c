// The side-by-side views of each file kind over a merge tree: test cases, pages and components
// (with their functions), constants, and text chunks for every other kind.
import { type ReactNode, useRef } from "react";
import { ABSENT, type MergeNode, type MergePath, hasOpenConflicts } from "../../core/gitMerge";
import type { MergeView } from "../../core/mergeKinds";
import type { Step } from "../../core/steps";
import { CodeColor, FontType, Text, useTheme } from "../../kit";
import { VirtualRows, useVirtualRows } from "../../kit/VirtualRows";
import { partColour } from "../../kit/partDisplay";
import {
  AcceptLinks,
  ChunkRows,
  LeafRow,
  MergeTabs,
  SidesHeader,
  itemsOf,
  nodeAt,
  shown,
  useMergeActions,
} from "./MergeRows";

/** A step as the read-only step rows show it: its parts in their colours. */
export function StepLine({ step }: { step: unknown }) {
  if (!step || typeof step !== "object") return null;
  const s = step as Step;
  if (s.type === "code") {
    const code = s.parts.find((p) => p.type === "code_block")?.content ?? "";
    return <Text fontType={FontType.code}>{`{ } ${code.split("\n")[0] ?? ""}`}</Text>;
  }
  return (
    <span style={{ fontFamily: "monospace", fontSize: 12 }}>
      {s.returnData?.varName && <Text codeVariant={CodeColor.lightBlue}>{`${s.returnData.varName} = `}</Text>}
      {s.parts.map((p, i) => (
        <Text key={i} codeVariant={partColour(p, { disabled: s.disabled })}>
          {(p.content ?? p.placeholder ?? "") + " "}
        </Text>
      ))}
    </span>
  );
}

type Titles = [string, string];

/** A view's column titles over its rows. */
function ViewFrame({ titles, children }: { titles?: Titles; children: ReactNode }) {
  return (
    <div style={{ display: "flex", flexDirection: "column", height: "100%", minHeight: 0 }}>
      <SidesHeader left={titles?.[0]} right={titles?.[1]} />
      {children}
    </div>
  );
}

const renderStep = (v: unknown) => <StepLine step={v} />;

/** A long list of leaves, virtualised: a 5,000-step test case mounts only what is on screen. */
function LeafList({
  node,
  path,
  render,
  numbered,
}: {
  node: MergeNode | undefined;
  path: MergePath;
  render?: (v: unknown) => ReactNode;
  numbered?: boolean;
}) {
  const items = itemsOf(node);
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualRows({
    count: items.length,
    scroller,
    rowHeight: 28,
    overscan: 20,
  });
  if (items.length === 0)
    return (
      <Text codeVariant={CodeColor.placeholder} style={{ padding: 8 }}>
        Nothing to show here
      </Text>
    );
  return (
    <div ref={scroller} data-testid="merge-list" style={{ flex: 1, minHeight: 0, overflow: "auto" }}>
      <VirtualRows list={virtual} measured>
        {(v) => (
          <LeafRow
            leaf={items[v.index]}
            path={[...path, v.index]}
            both
            gutter={numbered ? `${v.index + 1}.` : undefined}
            render={render}
          />
        )}
      </VirtualRows>
    </div>
  );
}

const TEST_FIELDS: [string, string][] = [
  ["Priority", "priority"],
  ["Feature", "feature"],
  ["Tags", "tags"],
  ["Request ID", "aiRequestId"],
  ["Import Source", "importSource"],
  ["Test Data Type", "testDataType"],
  ["Ticket URL", "ticketUrl"],
];

function detailedStep(v: unknown) {
  if (!v || typeof v !== "object") return shown(v);
  const d = v as { action?: string; expectedResult?: string };
  return (
    <span>
      {d.action ?? ""}
      {d.expectedResult ? <Text codeVariant={CodeColor.green}>{`  →  ${d.expectedResult}`}</Text> : null}
    </span>
  );
}

export function TestCaseMerge({ tree, titles }: { tree: MergeNode; titles?: Titles }) {
  return (
    <ViewFrame titles={titles}>
      <LeafRow label="Summary" leaf={nodeAt(tree, "metaData", "summary")} path={["metaData", "summary"]} />
      {TEST_FIELDS.map(([label, key]) => (
        <LeafRow key={key} label={label} leaf={nodeAt(tree, "metaData", key)} path={["metaData", key]} />
      ))}
      <MergeTabs
        tabs={[
          {
            name: "Detailed steps",
            node: nodeAt(tree, "detailedSteps"),
            body: () => (
              <LeafList node={nodeAt(tree, "detailedSteps")} path={["detailedSteps"]} render={detailedStep} numbered />
            ),
          },
          {
            name: "steps",
            node: nodeAt(tree, "steps"),
            body: () => <LeafList node={nodeAt(tree, "steps")} path={["steps"]} render={renderStep} numbered />,
          },
        ]}
      />
    </ViewFrame>
  );
}

const ELEMENT_FIELDS: [string, string][] = [
  ["name", "name"],
  ["locator type", "locatorType"],
  ["locator", "locator"],
  ["element type", "elementType"],
];

function elementView(v: unknown) {
  if (!v || typeof v !== "object") return shown(v);
  const el = v as Record<string, unknown>;
  return (
    <span style={{ display: "grid", gridTemplateColumns: "auto 1fr", columnGap: 8 }}>
      {ELEMENT_FIELDS.filter(([, k]) => el[k] !== undefined && el[k] !== "").map(([label, k]) => (
        <span key={k} style={{ display: "contents" }}>
          <Text variant="small" codeVariant={CodeColor.placeholder}>
            {label}
          </Text>
          <Text variant="small">{shown(el[k])}</Text>
        </span>
      ))}
    </span>
  );
}

/** True when every leaf of the function that holds a value is in conflict. */
function changedThroughout(node: MergeNode): boolean {
  const leaves: { isConflict: boolean; empty: boolean }[] = [];
  const walk = (n: MergeNode) => {
    if (n.kind === "leaf")
      leaves.push({
        isConflict: n.isConflict,
        empty: (n.lhs === ABSENT || n.lhs === "") && (n.rhs === ABSENT || n.rhs === ""),
      });
    else if (n.kind === "list") n.items.forEach(walk);
    else if (n.kind === "object") Object.values(n.members).forEach(walk);
    else n.chunks.forEach(walk);
  };
  walk(node);
  const valued = leaves.filter((l) => !l.empty);
  return valued.length > 0 && valued.every((l) => l.isConflict);
}

function FunctionMerge({ node, path }: { node: MergeNode; path: MergePath }) {
  const palette = useTheme();
  const { resolve } = useMergeActions();
  const open = hasOpenConflicts(node);
  const name = nodeAt(node, "name");
  return (
    <div
      data-testid="merge-function"
      style={{ border: `1px solid ${palette.neutralLight}`, borderRadius: 4, margin: "8px", overflow: "hidden" }}
    >
      {resolve && open && node.kind === "object" && node.choice === undefined && changedThroughout(node) && (
        <div
          data-testid="merge-whole-function"
          style={{
            display: "flex",
            gap: 12,
            alignItems: "center",
            padding: "6px 8px",
            background: palette.neutralLighter,
          }}
        >
          <Text variant="smallSemiBold">Replace the whole function?</Text>
          <AcceptLinks side="lhs" path={path} isLeaf={false} both />
          <AcceptLinks side="rhs" path={path} isLeaf={false} />
        </div>
      )}
      <LeafRow label="Function" leaf={name} path={[...path, "name"]} />
      <LeafRow label="Parameters" leaf={nodeAt(node, "params")} path={[...path, "params"]} render={paramsText} />
      <LeafRow
        label="Return type"
        leaf={nodeAt(node, "returnData", "type") ?? nodeAt(node, "returnData")}
        path={[...path, "returnData", "type"]}
      />
      <LeafRow label="Comment" leaf={nodeAt(node, "comment")} path={[...path, "comment"]} />
      {itemsOf(nodeAt(node, "steps")).map((s, i) => (
        <LeafRow key={i} gutter={`${i + 1}.`} leaf={s} path={[...path, "steps", i]} both render={renderStep} />
      ))}
      {nodeAt(node, "advancedData") && (
        <LeafRow label="Advanced data" leaf={nodeAt(node, "advancedData")} path={[...path, "advancedData"]} />
      )}
    </div>
  );
}

function paramsText(v: unknown) {
  if (!Array.isArray(v)) return shown(v);
  return v.map((p: { name?: string; type?: string }) => `${p.name ?? ""}: ${p.type ?? ""}`).join(", ");
}

export function FunctionsMerge({ node, path }: { node: MergeNode | undefined; path: MergePath }) {
  const items = itemsOf(node);
  if (items.length === 0)
    return (
      <Text codeVariant={CodeColor.placeholder} style={{ padding: 8 }}>
        Nothing to show here
      </Text>
    );
  return (
    <div style={{ flex: 1, minHeight: 0, overflow: "auto" }}>
      {items.map((fn, i) => (
        <FunctionMerge key={i} node={fn} path={[...path, i]} />
      ))}
    </div>
  );
}

export function PageMerge({ tree, fileName, titles }: { tree: MergeNode; fileName: string; titles?: Titles }) {
  return (
    <ViewFrame titles={titles}>
      <LeafRow
        label="File Name"
        leaf={{ kind: "leaf", lhs: fileName, rhs: fileName, isConflict: false, resolved: false }}
        path={[]}
      />
      <LeafRow label="Summary" leaf={nodeAt(tree, "metaData", "summary")} path={["metaData", "summary"]} />
      <LeafRow
        label="Recorder Name"
        leaf={nodeAt(tree, "metaData", "recorderName")}
        path={["metaData", "recorderName"]}
      />
      <MergeTabs
        tabs={[
          {
            name: "Elements",
            node: nodeAt(tree, "elements"),
            body: () => <LeafList node={nodeAt(tree, "elements")} path={["elements"]} render={elementView} />,
          },
          {
            name: "Functions",
            node: nodeAt(tree, "functions"),
            body: () => <FunctionsMerge node={nodeAt(tree, "functions")} path={["functions"]} />,
          },
        ]}
      />
    </ViewFrame>
  );
}

function constantRow(v: unknown) {
  if (!v || typeof v !== "object") return shown(v);
  const c = v as { name?: unknown; value?: unknown };
  return (
    <span style={{ display: "grid", gridTemplateColumns: "minmax(80px, 1fr) 2fr", columnGap: 8 }}>
      <span>{shown(c.name)}</span>
      <span>{shown(c.value)}</span>
    </span>
  );
}

export function ConstantsMerge({ tree, titles }: { tree: MergeNode; titles?: Titles }) {
  const palette = useTheme();
  const entries = itemsOf(tree);
  return (
    <ViewFrame titles={titles}>
      <div style={{ flex: 1, minHeight: 0, overflow: "auto" }}>
        {entries.map((entry, i) => (
          <div
            key={i}
            data-testid="merge-constants-entry"
            style={{ margin: 8, border: `1px solid ${palette.neutralLight}`, borderRadius: 4 }}
          >
            <LeafRow label="Environments" leaf={nodeAt(entry, "environments")} path={[i, "environments"]} />
            <LeafRow label="Default" leaf={nodeAt(entry, "isDefault")} path={[i, "isDefault"]} />
            <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", padding: "4px 8px", fontSize: 12 }}>
              <span style={{ display: "grid", gridTemplateColumns: "minmax(80px, 1fr) 2fr", fontWeight: 600 }}>
                <span>Key</span>
                <span>Value</span>
              </span>
              <span
                style={{
                  display: "grid",
                  gridTemplateColumns: "minmax(80px, 1fr) 2fr",
                  fontWeight: 600,
                  paddingLeft: 8,
                }}
              >
                <span>Key</span>
                <span>Value</span>
              </span>
            </div>
            {itemsOf(nodeAt(entry, "constants")).map((c, j) => (
              <LeafRow key={j} leaf={c} path={[i, "constants", j]} both render={constantRow} />
            ))}
          </div>
        ))}
      </div>
    </ViewFrame>
  );
}

export function FunctionsFileMerge({ tree, titles }: { tree: MergeNode; titles?: Titles }) {
  return (
    <ViewFrame titles={titles}>
      <LeafRow label="Summary" leaf={nodeAt(tree, "metadata", "summary")} path={["metadata", "summary"]} />
      <FunctionsMerge node={nodeAt(tree, "functions")} path={["functions"]} />
    </ViewFrame>
  );
}

const HOOKS: [string, string][] = [
  ["beforeAll", "Before all"],
  ["beforeEach", "Before each"],
  ["afterEach", "After each"],
  ["afterAll", "After all"],
];

export function HooksMerge({ tree, titles }: { tree: MergeNode; titles?: Titles }) {
  return (
    <ViewFrame titles={titles}>
      <LeafRow label="Test types" leaf={nodeAt(tree, "testTypes")} path={["testTypes"]} />
      <LeafRow label="For all tests" leaf={nodeAt(tree, "forAllTests")} path={["forAllTests"]} />
      <div style={{ flex: 1, minHeight: 0, overflow: "auto" }}>
        {HOOKS.filter(([k]) => nodeAt(tree, k)).map(([k]) => (
          <FunctionMerge key={k} node={nodeAt(tree, k) as MergeNode} path={[k]} />
        ))}
      </div>
    </ViewFrame>
  );
}

const keyValue = (v: unknown) => {
  if (!v || typeof v !== "object") return shown(v);
  const kv = v as { name?: unknown; value?: unknown };
  return `${shown(kv.name)} = ${shown(kv.value)}`;
};

function ApiMerge({ node, path }: { node: MergeNode; path: MergePath }) {
  const palette = useTheme();
  const at = (...p: (string | number)[]) => nodeAt(node, ...p);
  const rows = (list: MergeNode | undefined, sub: (string | number)[]) =>
    itemsOf(list).map((n, i) => <LeafRow key={i} leaf={n} path={[...path, ...sub, i]} both render={keyValue} />);
  const body = at("request", "body");
  const auth = at("request", "auth");
  return (
    <div
      data-testid="merge-api"
      style={{ border: `1px solid ${palette.neutralLight}`, borderRadius: 4, margin: 8, overflow: "hidden" }}
    >
      <LeafRow label="Name" leaf={at("name")} path={[...path, "name"]} />
      <LeafRow label="Method" leaf={at("method")} path={[...path, "method"]} />
      <LeafRow label="Base URL" leaf={at("baseUrl")} path={[...path, "baseUrl"]} />
      <LeafRow label="Path" leaf={at("path")} path={[...path, "path"]} />
      <LeafRow label="Parameters" leaf={at("params")} path={[...path, "params"]} render={paramsText} />
      <MergeTabs
        tabs={[
          {
            name: "Query Params",
            node: at("request", "queryParams"),
            body: () => rows(at("request", "queryParams"), ["request", "queryParams"]),
          },
          {
            name: "Header",
            node: at("request", "headers"),
            body: () => rows(at("request", "headers"), ["request", "headers"]),
          },
          {
            name: "Body",
            node: body,
            body: () => (
              <>
                <LeafRow label="Body type" leaf={nodeAt(body, "type")} path={[...path, "request", "body", "type"]} />
                <LeafRow
                  label="Body"
                  leaf={nodeAt(body, "data")}
                  path={[...path, "request", "body", "data"]}
                  render={(v) => (
                    <pre style={{ margin: 0, fontSize: 12 }}>
                      {Array.isArray(v) ? v.map(keyValue).join("\n") : shown(v)}
                    </pre>
                  )}
                />
              </>
            ),
          },
          {
            name: "Authorization",
            node: auth,
            body: () => (
              <>
                <LeafRow
                  label="Auth Type"
                  leaf={nodeAt(auth, "authType")}
                  path={[...path, "request", "auth", "authType"]}
                />
                <LeafRow
                  label="User name"
                  leaf={nodeAt(auth, "userName")}
                  path={[...path, "request", "auth", "userName"]}
                />
                <LeafRow
                  label="Password"
                  leaf={nodeAt(auth, "password")}
                  path={[...path, "request", "auth", "password"]}
                  render={() => "••••••"}
                />
                <LeafRow
                  label="Bearer Token"
                  leaf={nodeAt(auth, "bearerToken")}
                  path={[...path, "request", "auth", "bearerToken"]}
                  render={() => "••••••"}
                />
              </>
            ),
          },
        ]}
      />
    </div>
  );
}

export function ApisMerge({ tree, titles }: { tree: MergeNode; titles?: Titles }) {
  return (
    <ViewFrame titles={titles}>
      <LeafRow label="Summary" leaf={nodeAt(tree, "summary")} path={["summary"]} />
      <div style={{ flex: 1, minHeight: 0, overflow: "auto" }}>
        {itemsOf(nodeAt(tree, "apis")).map((api, i) => (
          <ApiMerge key={i} node={api} path={["apis", i]} />
        ))}
      </div>
    </ViewFrame>
  );
}

/** One row per element of a list member, under its label. */
function ListRows({
  label,
  node,
  path,
  render,
}: {
  label: string;
  node: MergeNode | undefined;
  path: MergePath;
  render?: (v: unknown) => ReactNode;
}) {
  const items = itemsOf(node);
  if (items.length === 0) return null;
  return (
    <>
      <SectionLabel>{label}</SectionLabel>
      {items.map((n, i) => (
        <LeafRow key={i} gutter={`${i + 1}.`} leaf={n} path={[...path, i]} both render={render} />
      ))}
    </>
  );
}

function SectionLabel({ children }: { children: ReactNode }) {
  const palette = useTheme();
  return (
    <div style={{ padding: "8px 8px 2px", fontSize: 12, fontWeight: 600, color: palette.neutralSecondary }}>
      {children}
    </div>
  );
}

const attachmentText = (v: unknown) => {
  if (!v || typeof v !== "object") return shown(v);
  const a = v as { type?: string; link?: string; payload?: { content?: unknown } };
  return `${a.type ?? ""}: ${a.link ?? shown(a.payload?.content ?? a.payload ?? "")}`;
};

export function FeatureMerge({ tree, titles }: { tree: MergeNode; titles?: Titles }) {
  return (
    <ViewFrame titles={titles}>
      <div style={{ flex: 1, minHeight: 0, overflow: "auto" }}>
        <LeafRow label="Summary" leaf={nodeAt(tree, "summary")} path={["summary"]} />
        <LeafRow label="Test Type" leaf={nodeAt(tree, "testType")} path={["testType"]} />
        <LeafRow label="Notes" leaf={nodeAt(tree, "notes")} path={["notes"]} />
        <ChunkRows chunks={nodeAt(tree, "spec", "plainContent")} path={["spec", "plainContent"]} />
        <ListRows label="Scope" node={nodeAt(tree, "scope")} path={["scope"]} />
        <ListRows label="Questions" node={nodeAt(tree, "questions")} path={["questions"]} />
        <ListRows
          label="Answers"
          node={nodeAt(tree, "answers")}
          path={["answers"]}
          render={(v) => shown((v as { answer?: unknown })?.answer ?? v)}
        />
        <ListRows
          label="Attachments"
          node={nodeAt(tree, "attachments")}
          path={["attachments"]}
          render={attachmentText}
        />
      </div>
    </ViewFrame>
  );
}

export function TextMerge({ tree, titles }: { tree: MergeNode; titles?: Titles }) {
  return (
    <ViewFrame titles={titles}>
      <div style={{ flex: 1, minHeight: 0, overflow: "auto" }}>
        <ChunkRows chunks={tree} path={[]} />
      </div>
    </ViewFrame>
  );
}

/** The view of a kind over its tree. */
export function KindMergeView({
  view,
  tree,
  fileName,
  titles,
}: {
  view: MergeView | "text";
  tree: MergeNode;
  fileName: string;
  titles?: Titles;
}) {
  switch (view) {
    case "testCase":
      return <TestCaseMerge tree={tree} titles={titles} />;
    case "page":
      return <PageMerge tree={tree} fileName={fileName} titles={titles} />;
    case "constants":
      return <ConstantsMerge tree={tree} titles={titles} />;
    case "functions":
      return <FunctionsFileMerge tree={tree} titles={titles} />;
    case "hooks":
      return <HooksMerge tree={tree} titles={titles} />;
    case "apis":
      return <ApisMerge tree={tree} titles={titles} />;
    case "feature":
      return <FeatureMerge tree={tree} titles={titles} />;
    default:
      return <TextMerge tree={tree} titles={titles} />;
  }
}
