// The feature editor's module, loaded on first use. Not React.lazy: React holds a Suspense
// boundary's content back for up to 300 ms after its fallback showed, most of an opening's time.
import { type ComponentType, useEffect, useState } from "react";
import type { FileEntry } from "../../core/fileTypes";
import { MessageBar, Spinner } from "../../kit";

type Editor = ComponentType<{ file: FileEntry }>;

let loaded: Editor | undefined;
let loading: Promise<Editor> | undefined;

function loadEditor(): Promise<Editor> {
  loading ??= import("./FeatureEditor").then(
    (m) => (loaded = m.default),
    (e: unknown) => {
      // The next opening tries again.
      loading = undefined;
      throw e;
    },
  );
  return loading;
}

export default function LazyFeatureEditor({ file }: { file: FileEntry }) {
  const [state, setState] = useState<{ editor?: Editor; error?: string }>(() => ({ editor: loaded }));
  useEffect(() => {
    if (state.editor) return;
    let live = true;
    loadEditor().then(
      (editor) => live && setState({ editor }),
      (e: unknown) =>
        live &&
        setState({ error: `The feature editor could not be loaded: ${e instanceof Error ? e.message : String(e)}` }),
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
  if (!state.editor)
    return (
      <div style={{ padding: 24 }}>
        <Spinner label="Loading..." />
      </div>
    );
  const Loaded = state.editor;
  return <Loaded file={file} />;
}
