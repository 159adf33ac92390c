// The device beside the recorder: its screenshot (taps, swipes and picks on it are recorded and
// sent to the device), a toolbar, the selected element's actions and the page source as a tree.
import { useVirtualRows } from "../../kit/VirtualRows";
import { type PointerEvent, memo, useCallback, useMemo, useRef, useState } from "react";
import {
  type DeviceNode,
  type Point,
  gestureOf,
  imagePointOf,
  naturalSizeOf,
  nodeAtPoints,
  parseBounds,
  searchIndexOf,
  searchNodes,
} from "../../core/mobile/pageSource";
import type { RecordedEvent } from "../../core/recording/model";
import type { Step } from "../../core/steps";
import { Button, ButtonVariant, Spinner, Text, TextInput, useTheme } from "../../kit";
import { convertFileSrc } from "../../platform/convertFileSrc";
import { useMobileDeviceView } from "./useMobileDeviceView";

export { domXmlParser } from "./useMobileDeviceView";

/** A device cloud may hand over an address or an inline image instead of a file. */
const screenshotSource = (shot: string) =>
  /^https?:\/\//.test(shot) || shot.startsWith("data:image/") ? shot : convertFileSrc(shot);

const NATIVE_ATTRIBUTES = ["resource-id", "label", "name", "text", "value", "content-desc"];

interface Props {
  picking: boolean;
  onPickingChange: (on: boolean) => void;
  /** A validation step waiting for its element. */
  pending: Step | undefined;
  onError: (text: string) => void;
  device: (command: string, args?: Record<string, unknown>, failure?: string) => Promise<boolean>;
}

/** One line of the Source tree; memoised so a search redraws only the rows whose marking changed. */
const SourceRow = memo(function SourceRow({
  node,
  attrs,
  top,
  mark,
  onSelect,
}: {
  node: DeviceNode;
  attrs: [string, string][];
  top: number;
  mark: string | undefined;
  onSelect: (n: DeviceNode) => void;
}) {
  const palette = useTheme();
  return (
    <div
      data-testid="device-source-node"
      onClick={() => onSelect(node)}
      title={node.locator}
      style={{
        position: "absolute",
        top,
        left: 0,
        right: 0,
        height: ROW_HEIGHT,
        paddingLeft: 4 + node.depth * 12,
        whiteSpace: "nowrap",
        overflow: "hidden",
        textOverflow: "ellipsis",
        cursor: "pointer",
        background: mark,
      }}
    >
      <span style={{ color: palette.codeBlue }}>{node.name}</span>
      {attrs.map(([k, val]) => (
        <span key={k}>
          {" "}
          <span style={{ color: palette.codeLightBlue }}>{k}</span>=
          <span style={{ color: palette.codeOrange }}>&quot;{val}&quot;</span>
        </span>
      ))}
    </div>
  );
});

const ROW_HEIGHT = 20;

export function SourceTree({
  flat,
  selected,
  onSelect,
  webView,
}: {
  flat: DeviceNode[];
  selected: DeviceNode | undefined;
  onSelect: (n: DeviceNode) => void;
  webView: boolean;
}) {
  const palette = useTheme();
  const [search, setSearch] = useState("");
  const [at, setAt] = useState(0);
  // Everything a keystroke needs is built once per source: the search texts, row positions and shown attributes.
  const index = useMemo(() => searchIndexOf(flat), [flat]);
  const indexOf = useMemo(() => new Map(flat.map((n, i) => [n, i])), [flat]);
  const shownAttrs = useMemo(
    () =>
      flat.map((n) =>
        Object.entries(n.data).filter(([k, val]) => (webView || NATIVE_ATTRIBUTES.includes(k)) && val !== ""),
      ),
    [flat, webView],
  );
  const matches = useMemo(() => searchNodes(flat, search, index), [flat, search, index]);
  const matched = useMemo(() => new Set(matches), [matches]);
  const scroller = useRef<HTMLDivElement>(null);
  const rows = useVirtualRows({
    count: flat.length,
    scroller,
    rowHeight: ROW_HEIGHT,
  });
  // Rows keep one click handler, so a new parent render does not redraw them.
  const selectRef = useRef(onSelect);
  selectRef.current = onSelect;
  const select = useCallback((n: DeviceNode) => selectRef.current(n), []);
  const go = (step: number) => {
    if (matches.length === 0) return;
    const next = (at + step + matches.length) % matches.length;
    setAt(next);
    onSelect(matches[next]);
    rows.scrollToIndex(indexOf.get(matches[next]) ?? 0, { align: "center" });
  };
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 4, minHeight: 0, flex: 1 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
        <Text variant="smallSemiBold">Source</Text>
        <input
          data-testid="device-source-search"
          placeholder="Search"
          value={search}
          onChange={(e) => {
            setSearch(e.target.value);
            setAt(-1);
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") go(e.shiftKey ? -1 : 1);
          }}
          style={{
            flex: 1,
            fontSize: 12,
            padding: "3px 6px",
            background: palette.inputBg,
            color: palette.neutralPrimary,
            border: `1px solid ${palette.lineGrey}`,
            borderRadius: 4,
          }}
        />
        {search.trim() !== "" && (
          <span data-testid="device-source-count" style={{ fontSize: 11, color: palette.neutralSecondary }}>
            {at >= 0 && matches.length > 0 ? at + 1 : 0} of {matches.length}
          </span>
        )}
      </div>
      <div
        ref={scroller}
        data-testid="device-source"
        style={{
          flex: 1,
          overflow: "auto",
          fontFamily: "monospace",
          fontSize: 11,
          minHeight: 120,
          // Row changes stay inside the tree's box: the rest of the dialog is not laid out again.
          contain: "content",
        }}
      >
        <div style={{ height: rows.getTotalSize(), position: "relative" }}>
          {rows.getVirtualItems().map((v) => {
            const n = flat[v.index];
            return (
              <SourceRow
                key={n.key}
                node={n}
                attrs={shownAttrs[v.index]}
                top={v.start}
                mark={n === selected ? palette.themeLighter : matched.has(n) ? palette.neutralLighter : undefined}
                onSelect={select}
              />
            );
          })}
        </div>
      </div>
    </div>
  );
}

export default function MobileDeviceView({ picking, onPickingChange, pending, onError, device }: Props) {
  const v = useMobileDeviceView({ picking, onPickingChange, pending, device });
  const { data, recording, os, webView, selected, setSelected, inputValue, setInputValue, nodes, flat } = v;
  const { record, elementArgs, pick, tap, swipe, landscape } = v;

  return (
    <div
      data-testid="device-view"
      style={{
        display: "flex",
        flexDirection: landscape ? "column" : "row",
        gap: 10,
        padding: 10,
        height: "100%",
        boxSizing: "border-box",
      }}
    >
      <div
        style={{
          display: "flex",
          flexDirection: "column",
          gap: 6,
          flex: landscape ? "0 0 auto" : "0 0 45%",
          minWidth: 0,
        }}
      >
        <DeviceToolbar
          recording={recording}
          picking={picking}
          onPickingChange={onPickingChange}
          webView={webView}
          record={record}
          device={device}
        />
        {webView && (
          <Text variant="small">
            WebView doesn&apos;t support actions directly on the device view, pick elements from the Source and perform
            the actions.
          </Text>
        )}
        <DeviceScreen
          nodes={nodes}
          os={os}
          screenshot={data.screenshot}
          loading={!!data.loading}
          picking={picking}
          webView={webView}
          selected={selected}
          onTap={tap}
          onSwipe={swipe}
        />
      </div>
      <div style={{ display: "flex", flexDirection: "column", gap: 8, flex: 1, minWidth: 0, minHeight: 0 }}>
        {recording &&
          (selected ? (
            <SelectedElement
              selected={selected}
              inputValue={inputValue}
              onInputValue={setInputValue}
              tap={tap}
              record={record}
              device={device}
              elementArgs={elementArgs}
              onError={onError}
            />
          ) : (
            <Text variant="small">Click on the element in the device view to perform actions on it</Text>
          ))}
        <SourceTree
          flat={flat}
          selected={selected}
          onSelect={(n) => (picking || !recording ? pick(n) : setSelected(n))}
          webView={webView}
        />
      </div>
    </div>
  );
}

type RecordAction = (action: string, node: DeviceNode | undefined, extra?: Partial<RecordedEvent>) => Promise<void>;

/** Reload, pick, type text and the view switch; the text typed for the device below them. */
function DeviceToolbar({
  recording,
  picking,
  onPickingChange,
  webView,
  record,
  device,
}: {
  recording: boolean;
  picking: boolean;
  onPickingChange: (on: boolean) => void;
  webView: boolean;
  record: RecordAction;
  device: Props["device"];
}) {
  const [typed, setTyped] = useState<string | undefined>();
  return (
    <>
      <div data-testid="device-toolbar" style={{ display: "flex", gap: 4, flexWrap: "wrap", alignItems: "center" }}>
        <Button
          variant={ButtonVariant.icon2}
          tooltip="Reload device state"
          iconProps={{ name: "action-refresh" }}
          onClick={() => void device("reload_state", { isWebView: webView })}
          dataTestId="device-reload"
        />
        {recording && (
          <>
            <Button
              variant={picking ? ButtonVariant.primary : ButtonVariant.icon2}
              tooltip="Pick element from view"
              iconProps={{ name: "action-locate-element" }}
              onClick={() => onPickingChange(!picking)}
              dataTestId="device-pick"
            />
            <Button
              variant={ButtonVariant.action}
              text="Type text"
              onClick={() => setTyped(typed === undefined ? "" : undefined)}
              dataTestId="device-type"
            />
          </>
        )}
        <Button
          variant={ButtonVariant.action}
          text={webView ? "Web View" : "Native"}
          tooltip={webView ? "Web View" : "Native View"}
          onClick={async () => {
            await record(webView ? "mobile.switch_to_native_app" : "mobile.switch_to_webview", undefined);
            await device(webView ? "switch_to_native_view" : "switch_to_web_view", { isWebView: webView });
          }}
          dataTestId="device-view-toggle"
        />
      </div>
      {typed !== undefined && (
        <div style={{ display: "flex", gap: 4 }}>
          <div style={{ flex: 1 }}>
            <TextInput
              value={typed}
              onChange={setTyped}
              placeHolder="Type text and send to device"
              onKeyDown={async (e) => {
                if (e.key !== "Enter" || typed === "") return;
                const text = typed;
                setTyped(undefined);
                await record("mobile.type_text", undefined, { value: text });
                await device("type_text", { text, isWebView: webView });
              }}
            />
          </div>
        </div>
      )}
    </>
  );
}

/** The picked element's locator and the actions on it. */
function SelectedElement({
  selected,
  inputValue,
  onInputValue,
  tap,
  record,
  device,
  elementArgs,
  onError,
}: {
  selected: DeviceNode;
  inputValue: string;
  onInputValue: (value: string) => void;
  tap: (n: DeviceNode) => Promise<void>;
  record: RecordAction;
  device: Props["device"];
  elementArgs: (n: DeviceNode) => Record<string, unknown>;
  onError: (text: string) => void;
}) {
  const palette = useTheme();
  return (
    <div data-testid="device-selected" style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12 }}>
      <Text variant="smallSemiBold">Selected element:</Text>
      <div>{selected.label}</div>
      <div style={{ fontFamily: "monospace", wordBreak: "break-all", color: palette.neutralSecondary }}>
        {selected.locator}
      </div>
      <div style={{ display: "flex", gap: 4, flexWrap: "wrap" }}>
        <Button
          variant={ButtonVariant.action}
          text="Copy locator"
          onClick={() => void navigator.clipboard?.writeText(selected.locator).catch(() => onError("Copy failed"))}
        />
        <Button
          variant={ButtonVariant.action}
          text="Tap on element"
          onClick={() => void tap(selected)}
          dataTestId="device-tap"
        />
        <Button
          variant={ButtonVariant.action}
          text="Clear text of element"
          onClick={async () => {
            await record("mobile.clear_text", selected);
            await device("clear_text", elementArgs(selected));
          }}
          dataTestId="device-clear"
        />
      </div>
      <TextInput
        value={inputValue}
        onChange={onInputValue}
        placeHolder="Input on element"
        onKeyDown={async (e) => {
          if (e.key !== "Enter") return;
          const value = inputValue;
          onInputValue("");
          await record("mobile.input_value", selected, { value });
          await device("input_value", { ...elementArgs(selected), value });
        }}
      />
    </div>
  );
}

/** The screenshot: a tap or a swipe on it goes to the element under it; the selected element's bounds on top. */
function DeviceScreen({
  nodes,
  os,
  screenshot,
  loading,
  picking,
  webView,
  selected,
  onTap,
  onSwipe,
}: {
  nodes: DeviceNode[];
  os: string;
  screenshot: string | undefined;
  loading: boolean;
  picking: boolean;
  webView: boolean;
  selected: DeviceNode | undefined;
  onTap: (n: DeviceNode) => Promise<void>;
  onSwipe: (direction: string, n: DeviceNode) => Promise<void>;
}) {
  const [image, setImage] = useState({ width: 0, height: 0 });
  const imgRef = useRef<HTMLImageElement>(null);
  // The press in screen pixels (for the 30-pixel rule) and on the screenshot (for the nodes).
  const press = useRef<{ screen: Point; image: Point } | undefined>(undefined);
  const natural = naturalSizeOf(nodes, os, image);
  const pointOf = (e: PointerEvent<HTMLImageElement>) => {
    const screen = { x: e.clientX, y: e.clientY };
    const zoom = Number(getComputedStyle(document.documentElement).zoom) || 1;
    const el = e.currentTarget;
    return { screen, image: imagePointOf(screen, el.getBoundingClientRect(), el.offsetWidth, zoom, natural) };
  };
  const onUp = async (e: PointerEvent<HTMLImageElement>) => {
    const from = press.current;
    press.current = undefined;
    if (!from || webView) return;
    const to = pointOf(e);
    const g = gestureOf(from.screen, to.screen);
    if (g.kind === "tap") {
      const n = nodeAtPoints(nodes, [from.image]);
      if (n) await onTap(n);
      return;
    }
    const n = nodeAtPoints(nodes, [from.image, to.image]);
    if (n) await onSwipe(g.direction, n);
  };
  const box = selected ? parseBounds(selected.bounds) : undefined;
  const shown = imgRef.current;
  const ratio = shown && natural.width > 0 ? shown.clientWidth / natural.width : 0;
  const cover = !screenshot || loading;
  return (
    <div style={{ position: "relative", flex: 1, minHeight: 200 }}>
      {screenshot && (
        <img
          ref={imgRef}
          data-testid="device-screenshot"
          src={screenshotSource(screenshot)}
          alt="Device screen"
          draggable={false}
          onLoad={(e) => setImage({ width: e.currentTarget.naturalWidth, height: e.currentTarget.naturalHeight })}
          onPointerDown={(e) => {
            press.current = pointOf(e);
          }}
          onPointerUp={(e) => void onUp(e)}
          style={{
            maxWidth: "100%",
            maxHeight: "100%",
            display: "block",
            userSelect: "none",
            cursor: picking ? "crosshair" : "pointer",
          }}
        />
      )}
      {box && ratio > 0 && (
        <div
          data-testid="device-bounds"
          style={{
            position: "absolute",
            left: box.x1 * ratio,
            top: box.y1 * ratio,
            width: (box.x2 - box.x1) * ratio,
            height: (box.y2 - box.y1) * ratio,
            border: "2px solid cyan",
            pointerEvents: "none",
            boxSizing: "border-box",
          }}
        />
      )}
      {cover && (
        <div
          data-testid="device-loading"
          style={{
            position: "absolute",
            inset: 0,
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
            gap: 8,
            background: "rgba(0,0,0,0.45)",
            color: "#fff",
          }}
        >
          <Spinner />
          <span>Loading device state...</span>
        </div>
      )}
    </div>
  );
}
