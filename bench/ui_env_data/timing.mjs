// Timing helpers of the interface benchmarks: measured inside the page, so the figures leave out
// the round trips of the driver.

export const median = (xs) =>
  [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The end-to-end suites' explorer opener, for the benches that import it from here.
export { openNav } from "../../tests/e2e/lib/workbench.mjs";

/** Clicks the first `target` and resolves with the milliseconds until `ready` is in the page and painted. */
export async function clickUntil(page, target, ready) {
  await page.locator(target).first().waitFor({ timeout: 60000 });
  const handle = await page.locator(target).first().elementHandle();
  return page.evaluate(
    ([el, sel]) =>
      new Promise((resolve, reject) => {
        const t0 = performance.now();
        el.click();
        const poll = () => {
          if (document.querySelector(sel))
            return requestAnimationFrame(() => resolve(performance.now() - t0));
          if (performance.now() - t0 > 60000)
            return reject(new Error(`no ${sel}`));
          requestAnimationFrame(poll);
        };
        poll();
      }),
    [handle, ready],
  );
}

/** Scrolls `scroller` to its end in steps, one per frame: the gaps between the frames' starts as
 * drawn (requestAnimationFrame's argument, not when the callback ran) and the frames missed. */
export async function scrollFrames(page, scroller) {
  return page.evaluate(
    (sel) =>
      new Promise((resolve) => {
        const el = document.querySelector(sel);
        const starts = [];
        const step = (now) => {
          starts.push(now);
          el.scrollTop += 200;
          if (
            el.scrollTop + el.clientHeight < el.scrollHeight - 1 &&
            starts.length < 2000
          )
            requestAnimationFrame(step);
          else {
            // The first gap runs from the frame that began the scroll, not from one it drew.
            const gaps = starts.slice(2).map((t, i) => t - starts[i + 1]);
            const sorted = [...gaps].sort((a, b) => a - b);
            const missed = gaps.reduce(
              (n, g) => n + Math.max(0, Math.round(g / (1000 / 60)) - 1),
              0,
            );
            resolve({
              count: gaps.length,
              median: sorted[Math.floor(sorted.length / 2)],
              max: sorted.at(-1),
              missed,
            });
          }
        };
        requestAnimationFrame(step);
      }),
    scroller,
  );
}
