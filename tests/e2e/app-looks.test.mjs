// The app in the real window at its first size: a tab strip that overflows keeps every tab
// clickable with real clicks, and the navigation bar reaches its last item.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { spawnSync } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { app, desktop } from "./lib/desktop.mjs";
import { artifactsDir, waitFor } from "./lib/procs.mjs";

const TESTS = Array.from(
  { length: 14 },
  (_, i) => `Checkout_step_${String(i + 1).padStart(2, "0")}`,
);

describe(
  "desktop app at its first size",
  { skip: !existsSync(app) && "build/kestrion is not built" },
  () => {
    const desk = desktop();
    const { js, painted, shoot: shootDisplay } = desk;
    const x = (args) =>
      spawnSync("xdotool", args, {
        env: { ...process.env, DISPLAY: desk.xvfb.display },
        encoding: "utf8",
        timeout: 10000,
      });
    /** Where the page's (0, 0) is on the screen: the window's corner, below its menu bar. */
    const pageOrigin = async () => {
      const r = desk.xdo(["getwindowgeometry", "--shell"], { timeout: 10000 });
      assert.equal(r.status, 0, r.stderr);
      const g = Object.fromEntries(
        [...r.stdout.matchAll(/^(\w+)=(\d+)$/gm)].map((m) => [
          m[1],
          Number(m[2]),
        ]),
      );
      const inner = await js("return [window.innerWidth, window.innerHeight]");
      return { x: g.X + g.WIDTH - inner[0], y: g.Y + g.HEIGHT - inner[1] };
    };
    /** A real pointer click of `clickArgs` (xdotool's) at page coordinates. */
    const realPointer = async (px, py, ...clickArgs) => {
      const o = await pageOrigin();
      const r = x([
        "mousemove",
        String(Math.round(o.x + px)),
        String(Math.round(o.y + py)),
        "click",
        ...clickArgs,
      ]);
      assert.equal(r.status, 0, r.stderr);
    };
    const realClick = (px, py) => realPointer(px, py, "1");
    /** A real wheel turn over page coordinates: button 5 is down, 4 up. */
    const realWheel = (px, py, button, times = 1) =>
      realPointer(px, py, "--repeat", String(times), String(button));

    before(async () => {
      const files = {
        "environment/environment.env.vqmx": JSON.stringify({
          environments: [{ name: "Staging" }, { name: "Local", isLocal: true }],
          default: "Staging",
        }),
      };
      for (const name of TESTS)
        files[`test/${name}.web.tc.vqmx`] =
          `>>summary: ${name}\n\n--Open URL-- [[https://shop.test]] \n`;
      await desk.start({
        settings: { aiServiceUrl: "ws://127.0.0.1:9" },
        files,
      });
      await desk.signIn();
    });

    after(() => desk.stop());

    test("the window opens at 800 by 600", async () => {
      const size = await js("return [window.outerWidth, window.innerWidth]");
      assert.equal(size[1], 800, `inner width ${size}`);
    });

    test("an overflowing tab strip keeps every tab clickable with real clicks and the wheel", async () => {
      for (const name of TESTS) {
        await waitFor(
          () =>
            js(
              `const r = [...document.querySelectorAll('[data-testid=explorer-row]')].find((x) => x.innerText.trim() === ${JSON.stringify(name + ".web.tc")}); r?.click(); return !!r;`,
            ),
          { what: `the row ${name}` },
        );
        await waitFor(
          () =>
            js(
              `return document.querySelector('[data-testid=file-tab][data-active=true]')?.innerText.includes(${JSON.stringify(name)}) ?? false`,
            ),
          { what: `the tab of ${name}` },
        );
      }
      await waitFor(
        () =>
          js(
            "return !!document.querySelector('[data-testid=environment-picker]')",
          ),
        { what: "the environment picker" },
      );
      await painted();
      shootDisplay("app-looks-tabs.png");
      const strip = await js(
        "const b = document.querySelector('[data-testid=tab-bar]'); return { scroll: b.scrollWidth, client: b.clientWidth, left: b.scrollLeft };",
      );
      assert.ok(
        strip.scroll > strip.client,
        `the strip overflows: ${JSON.stringify(strip)}`,
      );
      // The tabs whose middle is in view, each clicked low down on its label, where a scrollbar would lie.
      const visible = () =>
        js(`const bar = document.querySelector('[data-testid=tab-bar]').getBoundingClientRect();
        const picker = document.querySelector('[data-testid=environment-picker]').getBoundingClientRect();
        return [...document.querySelectorAll('[data-testid=file-tab]')].map((t) => { const r = t.getBoundingClientRect(); return { name: t.innerText.trim(), left: r.left, right: r.right, top: r.top, bottom: r.bottom }; })
          .filter((r) => (r.left + r.right) / 2 > bar.left && (r.left + r.right) / 2 < Math.min(bar.right, picker.left));`);
      const overTab = async () => {
        const [t] = await visible();
        return [(t.left + t.right) / 2, (t.top + t.bottom) / 2];
      };
      // The wheel moves the strip sideways back to the first tab.
      const over = await overTab();
      await waitFor(
        async () => {
          await realWheel(...over, 4, 10);
          return js(
            "return document.querySelector('[data-testid=tab-bar]').scrollLeft === 0",
          );
        },
        { what: "the strip to scroll back" },
      );
      let shown = await visible();
      assert.equal(shown[0].name, `${TESTS[0]}.web.tc`);
      await painted();
      shootDisplay("app-looks-tabs-scrolled.png");
      // Clicked low down on its label, where a scrollbar would lie, a tab in view becomes active.
      const clickLow = async (tab) => {
        await realClick((tab.left + tab.right) / 2, tab.bottom - 4);
        await waitFor(
          () =>
            js(
              `return document.querySelector('[data-testid=file-tab][data-active=true]')?.innerText.trim() === ${JSON.stringify(tab.name)}`,
            ),
          {
            what: `${tab.name} to be active after a click low on its tab`,
          },
        );
      };
      await clickLow(shown[0]);
      await waitFor(
        async () => {
          await realWheel(...over, 5, 1);
          return (await visible())[0]?.name !== shown[0].name;
        },
        {
          what: "the strip to scroll on",
        },
      );
      shown = await visible();
      await clickLow(shown[shown.length - 1]);
      // The environment picker sits beside the strip, never over a tab.
      const covered =
        await js(`const p = document.querySelector('[data-testid=environment-picker]').getBoundingClientRect();
      const bar = document.querySelector('[data-testid=tab-bar]').getBoundingClientRect();
      return bar.right <= p.left && [...document.querySelectorAll('[data-testid=file-tab]')].every((t) => { const r = t.getBoundingClientRect(); return r.right <= bar.left || r.left >= bar.right || document.elementFromPoint(Math.min(r.right, bar.right) - 2, r.bottom - 4)?.closest('[data-testid=file-tab]') === t; });`);
      assert.equal(
        covered,
        true,
        "every tab in view is hit at its lower right, left of the picker",
      );
    });

    test("quick open: typed keys, the arrows and Enter open the listed match", async () => {
      const keys = (...args) => {
        const r = desk.xdo(["windowfocus", "--sync", ...args], { timeout: 10000 });
        assert.equal(r.status, 0, r.stderr);
      };
      keys("key", "--clearmodifiers", "ctrl+p");
      await waitFor(
        () =>
          js(
            "return document.activeElement?.placeholder === 'Enter text to search'",
          ),
        { what: "the quick-open field" },
      );
      keys("type", "--delay", "30", "step_0");
      await waitFor(
        () =>
          js(
            "return document.querySelector('[data-testid=quick-open-list]')?.dataset.query === 'step_0' && document.querySelectorAll('[data-testid=quick-open-row]').length >= 3",
          ),
        { what: "the matches" },
      );
      const rows = await js(
        "return [...document.querySelectorAll('[data-testid=quick-open-row]')].map((r) => r.innerText.trim())",
      );
      const chosen = () =>
        js(
          "return document.querySelector('[data-testid=quick-open-row][aria-selected=true]')?.innerText.trim()",
        );
      assert.equal(await chosen(), rows[0]);
      keys("key", "Down", "Down", "Up");
      try {
        await waitFor(async () => (await chosen()) === rows[1], {
          what: `the second match ${rows[1]} selected`,
        });
      } finally {
        await painted();
        shootDisplay("app-looks-quick-open.png");
      }
      keys("key", "Return");
      await waitFor(
        () =>
          js(
            "return !document.querySelector('[data-testid=quick-open]') && document.querySelector('[data-testid=file-tab][data-active=true]')?.innerText.trim() === arguments[0]",
            [rows[1]],
          ),
        { what: "the match opened in its tab" },
      );
    });

    test("at 800 by 600 the navigation bar scrolls to its last item and the chat button covers nothing", async () => {
      const nav = await js(
        "const n = document.querySelector('[data-testid=navigation-bar]'); return { scroll: n.scrollHeight, client: n.clientHeight, bottom: n.getBoundingClientRect().bottom, inner: innerHeight };",
      );
      assert.ok(nav.bottom <= nav.inner, JSON.stringify(nav));
      const account = () =>
        js(
          "const r = document.querySelector('[data-testid=nav-item-account]').getBoundingClientRect(); const n = document.querySelector('[data-testid=navigation-bar]').getBoundingClientRect(); return { x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2, inside: r.top >= n.top && r.bottom <= n.bottom, height: r.height };",
        );
      const first = await account();
      assert.equal(first.height, 40, "the items keep their height");
      if (!first.inside) {
        await waitFor(
          async () => {
            await realWheel(30, nav.inner / 2, 5, 5);
            return (await account()).inside;
          },
          { what: "Account scrolled into view" },
        );
      }
      await painted();
      shootDisplay("app-looks-nav-bottom.png");
      const at = await account();
      await realClick(at.x, at.y);
      await waitFor(
        () =>
          js(
            "return document.body.innerText.includes('Sign Out') || document.body.innerText.includes('Log Out') || !!document.querySelector('[role=dialog]')",
          ),
        {
          what: "the account dialog after a real click",
        },
      );
      await painted();
      shootDisplay("app-looks-account.png");
      await js(
        "document.querySelector('[role=dialog] [aria-label=Close]')?.click(); return null;",
      );
      await waitFor(
        () => js("return !document.querySelector('[role=dialog]')"),
        { what: "the account dialog to close" },
      );

      // The chat button lies in the run panel's header, right of its buttons, over no field of the editor.
      const place =
        await js(`const b = document.querySelector('[data-testid=ai-chat-button]').getBoundingClientRect();
        const h = document.querySelector('[data-testid=run-panel-header]').getBoundingClientRect();
        const controls = [...document.querySelectorAll('input, textarea, button, [role=button], [contenteditable=true]')].filter((e) => e.dataset.testid !== 'ai-chat-button' && !e.closest('[data-testid=ai-chat-button]'));
        const hit = controls.map((e) => [e, e.getBoundingClientRect()]).filter(([, r]) => r.width > 0 && r.left < b.right && r.right > b.left && r.top < b.bottom && r.bottom > b.top).map(([e]) => e.outerHTML.slice(0, 80));
        return { inHeader: b.top >= h.top && b.bottom <= h.bottom && b.right <= h.right, hit };`);
      assert.deepEqual(place, { inHeader: true, hit: [] });
    });

    test("a real click on a step's value opens its field focused: typed keys go into it", async () => {
      const part =
        await js(`const p = [...document.querySelectorAll('[data-testid=step-part]')].find((e) => e.innerText.includes('https://shop.test'));
        if (!p) return null; const r = p.getBoundingClientRect(); return [(r.left + r.right) / 2, (r.top + r.bottom) / 2];`);
      assert.ok(part, "the step's value is shown");
      await realClick(...part);
      await waitFor(
        () =>
          js(
            "return document.activeElement?.dataset?.testid === 'step-part-input'",
          ),
        { what: "the value's field focused after one click" },
      );
      const r = x(["key", "End", "type", "--delay", "30", "/cart"]);
      assert.equal(r.status, 0, r.stderr);
      await waitFor(
        () =>
          js(
            "return document.activeElement?.value === 'https://shop.test/cart'",
          ),
        { what: "the typed text in the field" },
      );
      await painted();
      shootDisplay("app-looks-step-value.png");
      x(["key", "Escape"]);
    });

    test("the native menu bar follows the theme: dark with the dark interface, light after Light in the settings", async () => {
      // The menu bar's brightness at an empty spot right of its items, read off the screen.
      const menuBar = async () => {
        const o = await pageOrigin();
        const file = path.join(artifactsDir, "app-looks-menu.png");
        shootDisplay("app-looks-menu.png");
        const r = spawnSync(
          "convert",
          [
            file,
            "-crop",
            `1x1+${o.x + 760}+${Math.max(0, Math.floor(o.y / 2))}`,
            "-format",
            "%[fx:int(255*luminance)]",
            "info:",
          ],
          { encoding: "utf8" },
        );
        assert.equal(r.status, 0, r.stderr);
        return Number(r.stdout.trim());
      };
      await waitFor(async () => (await menuBar()) < 80, {
        what: "a dark menu bar with the dark theme",
      });
      shootDisplay("app-looks-menu-dark.png");
      await js(
        "document.querySelector('[data-testid=nav-item-settings]').click(); return null;",
      );
      await waitFor(
        () =>
          js(
            "const l = [...document.querySelectorAll('[role=dialog] *')].find((e) => e.childElementCount === 0 && e.textContent.trim() === 'Light'); l?.click(); return !!l;",
          ),
        {
          what: "the Light choice in the settings",
        },
      );
      await waitFor(async () => (await menuBar()) > 180, {
        what: "a light menu bar with the light theme",
      });
      shootDisplay("app-looks-menu-light.png");
    });

    test("emoji are drawn in colour with the interface's fonts, not as empty boxes", async () => {
      // A missing glyph is an outline in the text's colour (white here); the emoji font draws a green box with a check.
      const box =
        await js(`const el = document.createElement('div'); el.textContent = '\u2705';
        el.style.cssText = 'position:fixed;left:340px;top:460px;font-size:40px;line-height:1;z-index:2147483647;color:#fff;background:#000';
        document.body.appendChild(el); const r = el.getBoundingClientRect(); return [r.left, r.top, r.width, r.height];`);
      await painted();
      shootDisplay("app-looks-emoji.png");
      const o = await pageOrigin();
      const r = spawnSync(
        "convert",
        [
          path.join(artifactsDir, "app-looks-emoji.png"),
          "-crop",
          `${Math.floor(box[2])}x${Math.floor(box[3])}+${Math.ceil(o.x + box[0])}+${Math.ceil(o.y + box[1])}`,
          "txt:-",
        ],
        { encoding: "utf8", maxBuffer: 1 << 24 },
      );
      assert.equal(r.status, 0, r.stderr);
      const green = [...r.stdout.matchAll(/\((\d+),(\d+),(\d+)/g)].filter(
        ([, red, g, b]) =>
          Number(g) > Number(red) + 30 && Number(g) > Number(b) + 60,
      ).length;
      await js("document.body.lastElementChild.remove(); return null;");
      assert.ok(green > 100, `green pixels of the drawn emoji: ${green}`);
    });

    test("texts the 800 px window cuts short end in an ellipsis and show whole on hover", async () => {
      await js(
        "document.querySelector('[role=dialog] [aria-label=Close]')?.click(); return null;",
      );
      await waitFor(
        () => js("return !document.querySelector('[role=dialog]')"),
        { what: "the settings to close" },
      );
      const tags = await waitFor(
        () =>
          js(
            "const i = [...document.querySelectorAll('input')].find((e) => e.placeholder.startsWith('Input text and press')); return i && { title: i.title, placeholder: i.placeholder, overflow: getComputedStyle(i).textOverflow };",
          ),
        { what: "the tags field of the open test" },
      );
      assert.deepEqual(tags, {
        title: "Input text and press Space/Enter to add tag",
        placeholder: "Input text and press Space/Enter to add tag",
        overflow: "ellipsis",
      });
      await js(
        "document.querySelector('[data-testid=nav-item-test_profiles]').click(); return null;",
      );
      await waitFor(
        () => js("return document.body.innerText.includes('My Profiles')"),
        { what: "the run profiles explorer" },
      );
      await painted();
      shootDisplay("app-looks-profiles.png");
      const cut = await js(
        `return [...document.querySelectorAll('[data-testid=explorer-row] span[title]')].filter((e) => e.scrollWidth > e.clientWidth).map((e) => [e.innerText, e.title]);`,
      );
      assert.ok(
        cut.some(([, title]) => title === "My Profiles(visible only to you)"),
        JSON.stringify(cut),
      );
      for (const [text, title] of cut) assert.equal(text, title);
    });

    test("the whiteboard's new child node comes into view whole beside its parent, clear of the chat button", async () => {
      await js(
        "document.querySelector('[data-testid=nav-item-whiteboard]').click(); return null;",
      );
      await waitFor(
        () =>
          js(
            "return document.querySelector('[data-testid=whiteboard-root]')?.innerText.includes('Checkout Flow') ?? false",
          ),
        { what: "the whiteboard's root", timeoutMs: 40000 },
      );
      await js(
        `document.querySelector("[data-testid=whiteboard-root] [title='Add New Child Node']").click(); return null;`,
      );
      const inView = () =>
        js(`const b = document.querySelector('[data-testid=whiteboard]').getBoundingClientRect();
          const whole = (el) => { const n = el?.getBoundingClientRect(); return !!n && n.width > 0 && n.left >= b.left + 4 && n.right <= b.right - 4 && n.top >= b.top + 4 && n.bottom <= b.bottom - 4; };
          const c = document.querySelector('[data-testid=ai-chat-button]')?.getBoundingClientRect();
          return whole(document.querySelector('[data-testid=whiteboard-node-2]')) && whole(document.querySelector('[data-testid=whiteboard-root]')) && (!c || c.top >= b.bottom);`);
      try {
        await waitFor(inView, { what: "the new node whole in view" });
      } finally {
        await painted();
        shootDisplay("app-looks-whiteboard.png");
      }
    });
  },
);
