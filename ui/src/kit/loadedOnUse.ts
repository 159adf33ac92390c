import { type ComponentType, type ReactNode, createElement, useEffect, useState } from "react";

export type LoadedOnUse<P> = ComponentType<P> & { preload: () => Promise<ComponentType<P>> };

/**
 * A screen whose module loads on first use, or earlier through `preload`. Not React.lazy: React
 * holds a Suspense boundary's content back for up to 300 ms after its fallback showed, and a
 * React.lazy module cannot be fetched before it is drawn.
 */
export function loadedOnUse<P extends object>(
  load: () => Promise<{ default: ComponentType<P> }>,
  look: { waiting: () => ReactNode; failed: (message: string) => ReactNode },
): LoadedOnUse<P> {
  let loaded: ComponentType<P> | undefined;
  let loading: Promise<ComponentType<P>> | undefined;
  const preload = () =>
    (loading ??= load().then(
      (m) => (loaded = m.default),
      (e: unknown) => {
        // The next opening tries again.
        loading = undefined;
        throw e;
      },
    ));
  function OnUse(props: P) {
    const [state, setState] = useState<{ screen?: ComponentType<P>; error?: string }>(() => ({ screen: loaded }));
    useEffect(() => {
      if (state.screen) return;
      let live = true;
      preload().then(
        (screen) => live && setState({ screen }),
        (e: unknown) => live && setState({ error: e instanceof Error ? e.message : String(e) }),
      );
      return () => {
        live = false;
      };
    }, [state.screen]);
    if (state.error !== undefined) return look.failed(state.error);
    if (!state.screen) return look.waiting();
    return createElement(state.screen, props);
  }
  return Object.assign(OnUse, { preload });
}
