// Lint of the interface: typescript-eslint's recommended rules and the one-way rooms of src/:
//   app (the top files) → features (runs, ai, git, devices, onboarding) → workspace → kit → platform → core
// Every folder of src/ is a room, and a file outside them fails. A feature reaches the workspace
// only through its face (workspace/index.ts: contexts, slots, the editor table, the editing
// contract and the few screens it lends) and the other features not at all: they meet in slots.
// core imports nothing of the others. File circles are caught by scripts/checkCycles.mjs.
import js from "@eslint/js";
import boundaries from "eslint-plugin-boundaries";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";
import componentSize from "./scripts/componentSize.mjs";

const FEATURES = ["runs", "ai", "git", "devices", "onboarding"];
const BASE = ["kit", "platform", "core"];
const FACE = { type: "workspace", fileInternalPath: "index.ts" };
const own = (type) => ({ type });
const layer = (from, to) => ({ from: { element: { type: from } }, allow: { to: { element: to } } });

export default tseslint.config(
  { ignores: ["dist/**", "dist-e2e/**", "node_modules/**", "bench/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { boundaries, "react-hooks": reactHooks },
    settings: {
      "boundaries/elements": [
        ...["core", "platform", "kit", "workspace", ...FEATURES].map((type) => ({ type, pattern: `src/${type}` })),
      ],
      // The top files (start-up, whole-interface tests) are files, not a folder: a file category.
      "boundaries/files": [{ pattern: "src/*.{ts,tsx}", category: "app" }],
      "boundaries/include": ["src/**/*"],
      "import/resolver": { node: { extensions: [".ts", ".tsx", ".js", ".json"] } },
    },
    rules: {
      "boundaries/dependencies": [
        "error",
        {
          default: "disallow",
          message:
            "Imports go app → runs/ai/git/devices/onboarding → workspace's face (workspace/index.ts) → kit → platform → core, never back up nor across",
          policies: [
            layer("core", [own("core")]),
            layer("platform", ["platform", "core"].map(own)),
            layer("kit", BASE.map(own)),
            layer("workspace", ["workspace", ...BASE].map(own)),
            ...FEATURES.map((type) => layer(type, [own(type), FACE, ...BASE.map(own)])),
            { from: { file: { categories: "app" } }, allow: { to: { file: { categories: "app" } } } },
            {
              from: { file: { categories: "app" } },
              allow: { to: { element: { types: ["workspace", ...FEATURES, ...BASE] } } },
            },
          ],
        },
      ],
      // A file in a folder the rooms above do not name has no place in the layers.
      "boundaries/no-unknown-files": "error",
      "boundaries/no-unknown-dependencies": "error",
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "warn",
      // The screens reach commands through the typed port, never the raw invoker.
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              group: ["**/platform/invoke"],
              message: "Call commands through the Commands port (useCommands, platform/commands).",
            },
          ],
        },
      ],
      // Existing code predates these; they are worth fixing but not worth failing the build over.
      "@typescript-eslint/no-explicit-any": "warn",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    // Tests may hold a whole fixture screen in one function.
    files: ["src/**/*.tsx"],
    ignores: ["src/**/*.test.tsx"],
    plugins: { kestrion: componentSize },
    rules: { "kestrion/component-size": "error" },
  },
  {
    // The checks run by Node beside the lint.
    files: ["scripts/**/*.mjs"],
    languageOptions: { globals: { console: "readonly", process: "readonly", URL: "readonly" } },
  },
  {
    // The entries hand the raw invoker to end-to-end scripts and WebDriver sessions.
    files: ["src/main.tsx", "src/platform/**", "src/**/testPage.tsx"],
    rules: { "no-restricted-imports": "off" },
  },
);
