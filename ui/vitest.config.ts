import { defineConfig } from "vitest/config";

export default defineConfig({
  define: {
    __KESTRION_TRANSPORT__: JSON.stringify("memory"),
  },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    environment: "node",
    passWithNoTests: true,
    // Component tests render whole screens; a loaded CI machine can take several seconds for one.
    testTimeout: 60000,
    setupFiles: ["src/testSetup.ts"],
  },
});
