/**
 * Fluent caches a component's class names in strong maps keyed by the `styles` object it was
 * given. A styles object written inline is a new object on every render, so every render of an
 * editor's fields and icons adds cache entries (and a chain of maps under each) that stay behind
 * after the editor closes, until that cache passes its limit and starts over. Styles with equal
 * content share one object here, so Fluent finds its entry instead of adding one.
 *
 * Only for styles made of plain values: two objects that differ only in a function would share.
 */
const LIMIT = 1000;
const shared = new Map<string, object>();

export function sharedStyles<T extends object>(styles: T): T {
  const key = JSON.stringify(styles);
  const known = shared.get(key);
  if (known) return known as T;
  // Styles come from a few call sites in a few shapes; the limit is a guard, not a working size.
  if (shared.size >= LIMIT) shared.clear();
  shared.set(key, styles);
  return styles;
}
