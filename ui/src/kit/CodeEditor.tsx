// The code editor loads its editing and colouring code on first use.
import { Suspense, lazy } from "react";
import type { CodeEditorProps } from "./CodeEditorImpl";

const Impl = lazy(() => import("./CodeEditorImpl"));

export type { CodeEditorProps };

// While the editor loads, the start of the text stands in: laying out a whole long body would
// hold the page up longer than the load itself.
const FALLBACK_CHARS = 4000;

export function CodeEditor(props: CodeEditorProps) {
  return (
    <Suspense
      fallback={
        <pre style={{ margin: 0, padding: 15, fontSize: 12, whiteSpace: "pre-wrap" }}>
          {props.content.slice(0, FALLBACK_CHARS)}
        </pre>
      }
    >
      <Impl {...props} />
    </Suspense>
  );
}
