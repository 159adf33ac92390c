// The device view's state: the page source as nodes, the selected node, and the taps, swipes and
// picks recorded and sent to the device.
import { useEffect, useMemo, useState } from "react";
import { type DeviceNode, type XmlParser, flattenNodes, parsePageSource } from "../../core/mobile/pageSource";
import type { RecordedEvent } from "../../core/recording/model";
import { mathRandom } from "../../core/recording/model";
import type { Step } from "../../core/steps";
import { useRecorder } from "../../workspace";
import { recorderNow, recordingEnv } from "./bridge";
import { addRecordedEvent } from "./session";

/** The browser's XML parser: inert (no scripts, no loads), and nothing on a parse error. */
export const domXmlParser: XmlParser = (text) => {
  const doc = new DOMParser().parseFromString(text, "application/xml");
  if (doc.getElementsByTagName("parsererror").length > 0) return undefined;
  return doc.documentElement ?? undefined;
};

export function useMobileDeviceView({
  picking,
  onPickingChange,
  pending,
  device,
}: {
  picking: boolean;
  onPickingChange: (on: boolean) => void;
  pending: Step | undefined;
  device: (command: string, args?: Record<string, unknown>, failure?: string) => Promise<boolean>;
}) {
  const rec = useRecorder();
  const data = rec.mobileData as {
    os?: string;
    loading?: boolean;
    pageSource?: unknown;
    isWebView?: boolean;
    screenshot?: string;
    landscape?: boolean;
    currentPage?: string;
  };
  const mode = rec.recorderMode;
  const recording = mode === "recording";
  const os = data.os ?? "android";
  const webView = !!data.isWebView;
  const [selected, setSelected] = useState<DeviceNode | undefined>();
  const [inputValue, setInputValue] = useState("");

  const nodes = useMemo<DeviceNode[]>(() => {
    const src = data.pageSource;
    if (Array.isArray(src)) return src as DeviceNode[];
    if (typeof src !== "string" || src === "") return [];
    return parsePageSource(src, os, domXmlParser, mathRandom);
  }, [data.pageSource, os]);
  const flat = useMemo(() => flattenNodes(nodes), [nodes]);
  useEffect(() => {
    setSelected(undefined);
    const src = data.pageSource;
    if (typeof src !== "string" || src === "") return;
    void recordingEnv().then((env) => {
      if (env?.debug) void env.appendDebugLog([`Page source :: ${src}`]);
    });
  }, [data.pageSource]);

  const record = async (action: string, node: DeviceNode | undefined, extra: Partial<RecordedEvent> = {}) => {
    const env = await recordingEnv();
    if (!env) return;
    await addRecordedEvent(env, recorderNow, {
      action,
      ...(node
        ? {
            target: node.locator,
            elementType: "element",
            locatorType: node.locatorType,
            name: node.label,
            innerText: node.innerText,
          }
        : {}),
      page: data.currentPage || "Unknown",
      time: Date.now(),
      ...extra,
    });
  };
  const elementArgs = (n: DeviceNode) => ({
    element: { locator: n.locator, locatorType: n.locatorType || "XPATH", label: n.label },
    isWebView: webView,
  });
  const pick = (n: DeviceNode) => {
    setSelected(n);
    if (!recording) return void record("click", n);
    if (picking && !pending) return onPickingChange(false);
    if (pending) {
      void record(pending.key, n);
      onPickingChange(false);
    }
  };
  const tap = async (n: DeviceNode) => {
    if (picking || !recording) return pick(n);
    setSelected(n);
    await record("mobile.tap_on_element", n);
    await device("tap_on_element", elementArgs(n));
  };

  const swipe = async (direction: string, n: DeviceNode) => {
    if (!recording) return;
    const action = `mobile.swipe_${direction}_on_element`;
    await record(action, n);
    await device(action.replace(/^mobile\./, ""), elementArgs(n), "Unable to connect!");
  };

  const landscape = !!data.landscape;

  return {
    data,
    recording,
    os,
    webView,
    selected,
    setSelected,
    inputValue,
    setInputValue,
    nodes,
    flat,
    record,
    elementArgs,
    pick,
    tap,
    swipe,
    landscape,
  };
}
