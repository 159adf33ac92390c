// An editor whose module loads on first use. Not React.lazy: React holds a Suspense boundary's
// content back for up to 300 ms after its fallback showed, most of an opening's time.
import { useEffect, useState } from "react";
import { MessageBar } from "../../kit";
import type { EditorComponent, EditorProps } from "../editorRegistry";
import { EditorSpinner } from "./EditorHost";

export function lazyEditor(load: () => Promise<{ default: EditorComponent }>, what: string): EditorComponent {
  let loaded: EditorComponent | undefined;
  let loading: Promise<EditorComponent> | undefined;
  const loadEditor = () =>
    (loading ??= load().then(
      (m) => (loaded = m.default),
      (e: unknown) => {
        // The next opening tries again.
        loading = undefined;
        throw e;
      },
    ));

  return function LazyEditor(props: EditorProps) {
    const [state, setState] = useState<{ editor?: EditorComponent; error?: string }>(() => ({ editor: loaded }));
    useEffect(() => {
      if (state.editor) return;
      let live = true;
      loadEditor().then(
        (editor) => live && setState({ editor }),
        (e: unknown) =>
          live && setState({ error: `${what} could not be loaded: ${e instanceof Error ? e.message : String(e)}` }),
      );
      return () => {
        live = false;
      };
    }, [state.editor]);
    if (state.error)
      return (
        <div style={{ padding: 8 }}>
          <MessageBar type="error" noBg>
            {state.error}
          </MessageBar>
        </div>
      );
    if (!state.editor) return <EditorSpinner />;
    const Loaded = state.editor;
    return <Loaded {...props} />;
  };
}
