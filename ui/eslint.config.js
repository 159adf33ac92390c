// Lint of the interface: typescript-eslint's recommended rules and the one-way layers
// workspace/runs/ai/git → kit → platform → core (core imports nothing of the others).
import js from "@eslint/js";
import boundaries from "eslint-plugin-boundaries";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

const TOP = ["workspace", "runs", "ai", "git"];
const layer = (from, to) => ({ from: { element: { type: from } }, allow: { to: { element: { types: to } } } });

export default tseslint.config(
  { ignores: ["dist/**", "dist-e2e/**", "node_modules/**", "bench/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { boundaries, "react-hooks": reactHooks },
    settings: {
      "boundaries/elements": [
        { type: "core", pattern: "src/core" },
        { type: "platform", pattern: "src/platform" },
        { type: "kit", pattern: "src/kit" },
        ...TOP.map((type) => ({ type, pattern: `src/${type}` })),
        { type: "app", pattern: "src/*.{ts,tsx}", partialMatch: false },
      ],
      "boundaries/include": ["src/**/*"],
      "import/resolver": { node: { extensions: [".ts", ".tsx", ".js", ".json"] } },
    },
    rules: {
      "boundaries/dependencies": [
        "error",
        {
          default: "disallow",
          message: "Imports go workspace/runs/ai/git → kit → platform → core, never back up",
          policies: [
            layer("core", ["core"]),
            layer("platform", ["platform", "core"]),
            layer("kit", ["kit", "platform", "core"]),
            ...TOP.map((type) => layer(type, [...TOP, "kit", "platform", "core"])),
            layer("app", ["app", ...TOP, "kit", "platform", "core"]),
          ],
        },
      ],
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
    // The entries hand the raw invoker to end-to-end scripts and WebDriver sessions.
    files: ["src/main.tsx", "src/platform/**", "src/**/testPage.tsx"],
    rules: { "no-restricted-imports": "off" },
  },
);
