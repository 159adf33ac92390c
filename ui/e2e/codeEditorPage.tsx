// A page of the end-to-end build with one code editor over a long JSON body (?lines=n), for
// timing keystrokes to the coloured paint.
import "../src/fabricConfig";
import { createRoot } from "react-dom/client";
import { CodeEditor, KitThemeProvider, registerKitIcons } from "../src/kit";
import "../src/workspace/app.css";

declare global {
  interface Window {
    __codeEditor?: { changes: number };
  }
}

function jsonBody(lines: number): string {
  const rows: string[] = [];
  for (let i = 0; rows.length < lines - 2; i++)
    rows.push(`  "key${i}": { "id": ${i}, "name": "item ${i}", "tags": ["a", "b"], "active": ${i % 2 === 0} },`);
  rows[rows.length - 1] = rows[rows.length - 1].slice(0, -1);
  return ["{", ...rows, "}"].join("\n");
}

registerKitIcons();
const lines = Number(new URLSearchParams(location.search).get("lines") ?? 2000);
const state = { changes: 0 };
window.__codeEditor = state;
createRoot(document.getElementById("root") as HTMLElement).render(
  <KitThemeProvider mode="dark">
    <div data-testid="code-editor-page" style={{ height: "100vh", overflow: "auto", background: "#1e1e1e" }}>
      <CodeEditor content={jsonBody(lines)} language="json" onChange={() => void state.changes++} />
    </div>
  </KitThemeProvider>,
);
