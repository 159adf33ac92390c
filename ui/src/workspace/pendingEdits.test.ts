// @vitest-environment jsdom
import { afterEach, expect, it } from "vitest";
import { onCommit, track } from "../core/pendingEdits";
import { commitPendingEdits } from "./pendingEdits";

afterEach(() => {
  document.body.innerHTML = "";
});

/** A field that writes what it holds on blur, the way the commit inputs do. */
function field(write: (value: string) => Promise<void>) {
  const input = document.createElement("input");
  document.body.append(input);
  input.addEventListener("blur", () => void track(write(input.value)));
  return input;
}

it.each([
  ["keeps the focus away", false],
  ["gives the focus and caret back", true],
])("commits the focused field, waits for its write and %s", async (_, restoreFocus) => {
  const disk: string[] = [];
  let landWrite!: () => void;
  const input = field(
    (value) =>
      new Promise<void>((resolve) => {
        landWrite = () => {
          disk.push(value);
          resolve();
        };
      }),
  );
  input.focus();
  input.value = "Login v4";
  input.setSelectionRange(2, 5);
  let done: boolean | undefined;
  const commit = commitPendingEdits({ restoreFocus }).then((v) => (done = v));
  await new Promise((r) => setTimeout(r, 10));
  expect(done).toBeUndefined();
  landWrite();
  await commit;
  expect(done).toBe(true);
  expect(disk).toEqual(["Login v4"]);
  expect(document.activeElement === input).toBe(restoreFocus);
  if (restoreFocus) expect([input.selectionStart, input.selectionEnd]).toEqual([2, 5]);
});

it("runs the registered commits and answers false when a write outlasts the limit", async () => {
  let ran = false;
  const off = onCommit(() => {
    ran = true;
    return new Promise(() => undefined);
  });
  try {
    await expect(commitPendingEdits({ limitMs: 30 })).resolves.toBe(false);
    expect(ran).toBe(true);
  } finally {
    off();
  }
});
