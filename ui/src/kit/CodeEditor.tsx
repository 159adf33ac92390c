// The code editor loads its editing and colouring code on first use.
import { useEffect, useState } from "react";
import type { CodeEditorProps } from "./CodeEditorImpl";

export type { CodeEditorProps };

type Impl = typeof import("./CodeEditorImpl").default;
let loaded: Impl | undefined;
let loading: Promise<Impl> | undefined;

// While the editor loads, the start of the text stands in: laying out a whole long body would
// hold the page up longer than the load itself.
const FALLBACK_CHARS = 4000;

// Loaded by hand rather than through a suspense boundary: React holds a boundary's content back
// for a while after its stand-in shows, which would delay every first opening.
export function CodeEditor(props: CodeEditorProps) {
  const [Editor, setEditor] = useState<Impl | undefined>(() => loaded);
  useEffect(() => {
    if (Editor) return;
    let live = true;
    void (loading ??= import("./CodeEditorImpl").then((m) => (loaded = m.default))).then(
      (impl) => live && setEditor(() => impl),
    );
    return () => {
      live = false;
    };
  }, [Editor]);
  if (Editor) return <Editor {...props} />;
  return (
    <pre style={{ margin: 0, padding: 15, fontSize: 12, whiteSpace: "pre-wrap" }}>
      {props.content.slice(0, FALLBACK_CHARS)}
    </pre>
  );
}
