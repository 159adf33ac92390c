import { expect, test } from "vitest";
import { badgeLabel, descriptionError, keyCombination } from "./keys";

const press = (
  code: string,
  key: string,
  mods: Partial<Record<"shiftKey" | "altKey" | "ctrlKey" | "metaKey", boolean>> = {},
) => ({ code, key, shiftKey: false, altKey: false, ctrlKey: false, metaKey: false, ...mods });

test("key combinations", () => {
  expect(keyCombination(press("KeyK", "k", { ctrlKey: true }))).toBe("Control + KeyK");
  expect(keyCombination(press("Enter", "Enter"))).toBe("Enter");
  expect(keyCombination(press("KeyA", "A", { shiftKey: true, metaKey: true }))).toBe("Shift + Meta + KeyA");
  expect(keyCombination(press("ControlLeft", "Control", { ctrlKey: true }))).toBeUndefined();
});

test("descriptions with src attributes are refused", () => {
  expect(descriptionError('Login <img src="x" onerror=1>')).toBe(
    "Summary cannot contain HTML tags with src attributes.",
  );
  expect(descriptionError("Checks that a <b>bold</b> user can log in")).toBeUndefined();
});

test("badge labels", () => {
  expect(["MAC", "LOCAL", "DATABASE_QUERY", "PLAYWRIGHT_EMULATOR", "ios", "what"].map(badgeLabel)).toEqual([
    "macOS",
    "This PC",
    "Database",
    "Emulated Browser",
    "iOS",
    "unknown",
  ]);
});

test("database kinds are labelled by their stored lower-case texts", () =>
  expect(["mysql", "postgresql", "neo4j", "oracle"].map(badgeLabel)).toEqual([
    "MySQL",
    "PostgreSQL",
    "Neo4j",
    "Oracle",
  ]));
