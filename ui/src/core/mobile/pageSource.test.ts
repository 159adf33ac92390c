// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  type DeviceNode,
  flattenNodes,
  gestureOf,
  imagePointOf,
  naturalSizeOf,
  nodeAtPoints,
  parsePageSource,
  searchNodes,
  xpathLiteral,
} from "./pageSource";

const random = { int: () => 7, id: () => "abc" };
const parse = (text: string) => {
  const doc = new DOMParser().parseFromString(text, "application/xml");
  return doc.getElementsByTagName("parsererror").length > 0 ? undefined : (doc.documentElement ?? undefined);
};

/** How many nodes of the source the XPath selects, and whether the first is `node`'s element. */
function check(text: string, nodes: DeviceNode[]) {
  const doc = new DOMParser().parseFromString(text, "application/xml");
  for (const n of flattenNodes(nodes)) {
    const got = doc.evaluate(n.locator, doc, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
    expect(got.snapshotLength, n.locator).toBe(1);
    const el = got.snapshotItem(0) as Element;
    // The key holds each child position along the path from the root.
    const path = n.key.match(/-(\d+)/g)?.map((p) => Number(p.slice(1))) ?? [];
    let at: Element | undefined = findRoot(doc, nodes[0].name);
    for (const i of path) at = at?.children[i];
    expect(el, n.locator).toBe(at);
  }
}
const findRoot = (doc: Document, tag: string) =>
  doc.documentElement.tagName === tag ? doc.documentElement : doc.documentElement.children[0];

const ANDROID = `<?xml version="1.0" encoding="UTF-8"?>
<hierarchy rotation="0">
  <android.widget.FrameLayout bounds="[0,0][1080,1920]">
    <android.widget.LinearLayout bounds="[0,0][1080,1920]">
      <android.widget.TextView text="Sign in" resource-id="app:id/title" bounds="[0,0][1080,200]"/>
      <android.widget.EditText text="" resource-id="app:id/user" bounds="[40,300][1040,400]"/>
      <android.widget.EditText text="" resource-id="app:id/pass" content-desc="It's &quot;secret&quot;" bounds="[40,450][1040,550]"/>
      <android.widget.Button text="Go" resource-id="app:id/go" bounds="[40,600][520,700]"/>
      <android.widget.Button text="Go" resource-id="app:id/go" bounds="[560,600][1040,700]"/>
      <android.widget.Button text="Go" content-desc="second" bounds="[560,800][1040,900]"/>
      <android.widget.TextView text="line one&#10;line two" bounds="[0,1000][1080,1100]"/>
      <android.view.View/>
      <android.view.View bounds=""/>
    </android.widget.LinearLayout>
  </android.widget.FrameLayout>
</hierarchy>`;

const IOS = `<?xml version="1.0" encoding="UTF-8"?>
<AppiumAUT>
  <XCUIElementTypeApplication name="Shop" x="0" y="0" width="390" height="844">
    <XCUIElementTypeWindow x="0" y="0" width="390" height="844">
      <XCUIElementTypeButton name="Add" label="Add" x="10" y="100" width="100" height="40"/>
      <XCUIElementTypeButton name="Add" label="Add to cart" x="10" y="200" width="100" height="40"/>
      <XCUIElementTypeStaticText value='He said "hi"' x="10" y="300" width="abc" height="40"/>
      <XCUIElementTypeOther/>
      <XCUIElementTypeOther/>
    </XCUIElementTypeWindow>
  </XCUIElementTypeApplication>
</AppiumAUT>`;

describe("xpathLiteral", () => {
  it.each([
    ["plain", '"plain"'],
    ["", '""'],
    ["it's", `concat("it", "'", "s")`],
    ['say "hi"', `concat("say ", '"', "hi", '"')`],
    [`'"`, `concat("'", '"')`],
    ["'", `"'"`],
  ])("%j gives %s", (value, literal) => {
    expect(xpathLiteral(value)).toBe(literal);
  });

  it.each(["plain", "it's", 'a "b" c', `both ' and "`, "''"])("%j is read back by XPath", (value) => {
    const doc = new DOMParser().parseFromString("<r/>", "application/xml");
    expect(doc.evaluate(`string(${xpathLiteral(value)})`, doc, null, XPathResult.STRING_TYPE, null).stringValue).toBe(
      value,
    );
  });
});

describe("parsePageSource", () => {
  it.each([
    ["android", ANDROID],
    ["ios", IOS],
  ])("every %s locator selects exactly its own node", (os, text) => {
    const nodes = parsePageSource(text, os, parse, random);
    expect(flattenNodes(nodes).length).toBeGreaterThan(5);
    check(text, nodes);
  });

  it("reads roots, bounds, labels and texts per system", () => {
    const android = flattenNodes(parsePageSource(ANDROID, "android", parse, random));
    expect(android[0].name).toBe("hierarchy");
    const byText = (t: string) => android.find((n) => n.data.text === t)!;
    expect(byText("Sign in")).toMatchObject({
      label: "Sign_in",
      bounds: "[0,0][1080,200]",
      locator: '//android.widget.TextView[@resource-id="app:id/title"]',
      innerText: "Sign in",
    });
    expect(android.find((n) => n.data["resource-id"] === "app:id/pass")!.locator).toBe(
      '//android.widget.EditText[@resource-id="app:id/pass"]',
    );
    expect(android.filter((n) => n.name === "android.view.View").map((n) => [n.label, n.bounds])).toEqual([
      ["android.view.View_7", ""],
      ["android.view.View_7", ""],
    ]);
    const ios = flattenNodes(parsePageSource(IOS, "ios", parse, random));
    expect(ios[0]).toMatchObject({ name: "XCUIElementTypeApplication", bounds: "[0,0][390,844]", label: "Shop" });
    expect(ios.find((n) => n.name === "XCUIElementTypeStaticText")).toMatchObject({
      bounds: "",
      innerText: 'He said "hi"',
    });
  });

  it("answers nothing for a source that is not XML, and runs nothing in it", () => {
    expect(parsePageSource("<hierarchy><unclosed></hierarchy>", "android", parse, random)).toEqual([]);
    const nodes = parsePageSource(
      '<hierarchy><script text="&lt;img src=x onerror=alert(1)&gt;">alert(1)</script></hierarchy>',
      "android",
      parse,
      random,
    );
    expect(nodes[0].links[0].data.text).toBe("<img src=x onerror=alert(1)>");
  });

  it("a 2,000-node source keeps every locator unique", () => {
    const rows = Array.from(
      { length: 400 },
      (_, i) =>
        `<android.widget.LinearLayout bounds="[0,${i}][10,${i + 1}]"><android.widget.TextView text="Item ${i % 50}"/>` +
        `<android.widget.TextView text="Price"/><android.widget.Button resource-id="buy"/><android.view.View/></android.widget.LinearLayout>`,
    );
    const text = `<hierarchy><android.widget.ListView>${rows.join("")}</android.widget.ListView></hierarchy>`;
    const nodes = flattenNodes(parsePageSource(text, "android", parse, random));
    expect(nodes.length).toBe(2002);
    expect(new Set(nodes.map((n) => n.locator)).size).toBe(2002);
    // A sample against XPath itself: jsdom's evaluator is slow on large documents.
    const doc = new DOMParser().parseFromString(text, "application/xml");
    for (const n of [nodes[5], nodes[777], nodes[2001]]) {
      const got = doc.evaluate(`count(${n.locator})`, doc, null, XPathResult.NUMBER_TYPE, null);
      expect(got.numberValue, n.locator).toBe(1);
    }
  });
});

describe("taps and swipes", () => {
  const nodes = parsePageSource(ANDROID, "android", parse, random);
  const at = (...points: { x: number; y: number }[]) => nodeAtPoints(nodes, points)?.data;

  it.each([
    [{ x: 100, y: 350 }, "app:id/user"],
    [{ x: 100, y: 650 }, "app:id/go"],
    [{ x: 700, y: 850 }, undefined],
  ])("a tap at %j takes the smallest box under it", (p, id) => {
    expect(at(p)?.["resource-id"]).toBe(id);
  });

  it("nodes without bounds never beat a real box", () => {
    expect(at({ x: 700, y: 850 })?.["content-desc"]).toBe("second");
    expect(at({ x: 5000, y: 5000 })?.bounds).toBeUndefined();
  });

  it("a zero-area box does not win", () => {
    const flat = parsePageSource(
      '<hierarchy><a bounds="[0,0][100,100]"><b bounds="[50,50][50,50]"/></a></hierarchy>',
      "android",
      parse,
      random,
    );
    expect(nodeAtPoints(flat, [{ x: 50, y: 50 }])?.name).toBe("a");
  });

  it("a swipe takes the node holding both points, the deeper on ties", () => {
    expect(at({ x: 100, y: 320 }, { x: 900, y: 380 })?.["resource-id"]).toBe("app:id/user");
    expect(
      nodeAtPoints(nodes, [
        { x: 10, y: 10 },
        { x: 10, y: 1500 },
      ])?.name,
    ).toBe("android.widget.LinearLayout");
  });

  it.each([
    [{ x: 30, y: -30 }, "tap"],
    [{ x: 31, y: 0 }, "right"],
    [{ x: -40, y: 10 }, "left"],
    [{ x: 10, y: 40 }, "down"],
    [{ x: 40, y: -40 }, "up"],
  ])("a move by %j is %s", (d, kind) => {
    const g = gestureOf({ x: 100, y: 100 }, { x: 100 + d.x, y: 100 + d.y });
    expect(g.kind === "tap" ? "tap" : g.direction).toBe(kind);
  });

  // A 200-pixel-wide image at x 100 under a 125% document zoom, pressed at client x 250 (its middle).
  it.each([
    ["no zoom", { left: 100, width: 200 }, 1, 200],
    ["WebKit, unzoomed boxes", { left: 100, width: 200 }, 1.25, 250],
    ["Chromium, zoomed boxes", { left: 125, width: 250 }, 1.25, 250],
  ])("a press on the screenshot meets the same device point: %s", (_name, box, zoom, clientX) => {
    const p = imagePointOf({ x: clientX, y: 0 }, { ...box, top: 0, height: 400 }, 200, zoom, {
      width: 1080,
      height: 1920,
    });
    expect(p.x).toBeCloseTo(540);
  });

  it("takes the iOS size from the first node", () => {
    const ios = parsePageSource(IOS, "ios", parse, random);
    expect(naturalSizeOf(ios, "ios", { width: 1170, height: 2532 })).toEqual({ width: 390, height: 844 });
    expect(naturalSizeOf(nodes, "android", { width: 1080, height: 1920 })).toEqual({ width: 1080, height: 1920 });
  });

  it("search finds tags, attribute names and values, ignoring case", () => {
    const flat = flattenNodes(nodes);
    expect(searchNodes(flat, "EDITTEXT").length).toBe(2);
    expect(searchNodes(flat, "content-desc").length).toBe(2);
    expect(searchNodes(flat, "app:id/go").length).toBe(2);
    expect(searchNodes(flat, "  ")).toEqual([]);
  });
});
