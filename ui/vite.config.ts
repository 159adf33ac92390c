import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { codeMirrorBuild } from "./scripts/codeMirrorBuild";
import { stylesFirstBuild } from "./scripts/stylesFirst";

// The app is served from a private scheme under a strict CSP: no inline script or modulepreload
// polyfill, every asset an external file.
export default defineConfig(({ mode }) => ({
  base: "/",
  plugins: [react(), codeMirrorBuild(), stylesFirstBuild()],
  define: {
    __KESTRION_TRANSPORT__: JSON.stringify(mode === "e2e" ? "websocket" : "webkit"),
  },
  build: {
    outDir: mode === "e2e" ? "dist-e2e" : "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4096,
    sourcemap: false,
    rollupOptions: {
      // A script with one character past Latin-1 is held as two bytes a character by WebKit for
      // as long as the page lives; escaped, the source stays one byte a character.
      output: { charset: "ascii" },
      // The end-to-end build also carries single-screen test pages.
      ...(mode === "e2e"
        ? {
            input: {
              main: "index.html",
              stepList: "e2e/step-list.html",
              codeEditor: "e2e/code-editor.html",
              benchData: "e2e/bench-data.html",
              bench: "e2e/bench.html",
              benchRecorder: "e2e/bench-recorder.html",
              attachments: "e2e/attachments.html",
              startupFloor: "e2e/startup-floor.html",
            },
          }
        : {}),
    },
  },
}));
