// Loads every folder's `register.ts` at start-up: editor rows (registerEditor) and slot fills
// (fillSlots). Keep those files small and wrap screens in React.lazy; this module's imports
// are part of the start chunk.
const modules = import.meta.glob(
  [
    "./*/register.ts",
    "./*/register.tsx",
    "./editors/*/register.ts",
    "./editors/*/register.tsx",
    "../*/register.ts",
    "../*/register.tsx",
  ],
  { eager: true },
);

export const registeredModules = Object.keys(modules);
