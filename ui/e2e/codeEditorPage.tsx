// A page of the end-to-end build with one code editor over a long JSON body (?lines=n, every
// tenth line long with ?wide=1, read-only with ?readonly=1), for timing keystrokes to the coloured
// paint and the opening, and for the editor's own end-to-end checks (the last text handed over, a
// second text area to paste into).
import "../src/fabricConfig";
import { createRoot } from "react-dom/client";
import { CodeEditor, KitThemeProvider, registerKitIcons } from "../src/kit";
import "../src/workspace/app.css";

declare global {
  interface Window {
    __codeEditor?: { changes: number; text?: string; content: string; renderAt: number };
  }
}

function jsonBody(lines: number, wide: boolean): string {
  const rows: string[] = [];
  const note = (i: number) => (wide && i % 10 === 5 ? `, "note": "${"a long note ".repeat(30)}${i}"` : "");
  for (let i = 0; rows.length < lines - 2; i++)
    rows.push(
      `  "key${i}": { "id": ${i}, "name": "item ${i}", "tags": ["a", "b"], "active": ${i % 2 === 0}${note(i)} },`,
    );
  rows[rows.length - 1] = rows[rows.length - 1].slice(0, -1);
  return ["{", ...rows, "}"].join("\n");
}

registerKitIcons();
const params = new URLSearchParams(location.search);
const lines = Number(params.get("lines") ?? 2000);
const content = jsonBody(lines, params.has("wide"));
const state: NonNullable<Window["__codeEditor"]> = { changes: 0, content, renderAt: performance.now() };
window.__codeEditor = state;
createRoot(document.getElementById("root") as HTMLElement).render(
  <KitThemeProvider mode="dark">
    <div data-testid="code-editor-page" style={{ height: "100vh", overflow: "auto", background: "#1e1e1e" }}>
      <CodeEditor
        content={content}
        language="json"
        readOnly={params.has("readonly")}
        onChange={(text) => {
          state.changes++;
          state.text = text;
        }}
      />
      {params.has("paste") && <textarea data-testid="paste-target" />}
    </div>
  </KitThemeProvider>,
);
