// The code editor loads its editing and colouring code on first use.
import { Suspense, lazy } from "react";
import type { CodeEditorProps } from "./CodeEditorImpl";

const Impl = lazy(() => import("./CodeEditorImpl"));

export type { CodeEditorProps };

export function CodeEditor(props: CodeEditorProps) {
  return (
    <Suspense
      fallback={<pre style={{ margin: 0, padding: 15, fontSize: 12, whiteSpace: "pre-wrap" }}>{props.content}</pre>}
    >
      <Impl {...props} />
    </Suspense>
  );
}
