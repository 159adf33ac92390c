// @vitest-environment jsdom
import { render } from "@testing-library/react";
import { expect, test } from "vitest";
import { useChangeEffect } from "./useChangeEffect";

test("runs for a changed value only, never on mount", () => {
  const runs: string[] = [];
  function Field({ value }: { value: string }) {
    useChangeEffect(() => void runs.push(value), [value]);
    return null;
  }
  const { rerender } = render(<Field value="a" />);
  rerender(<Field value="a" />);
  expect(runs).toEqual([]);
  rerender(<Field value="b" />);
  rerender(<Field value="b" />);
  rerender(<Field value="a" />);
  expect(runs).toEqual(["b", "a"]);
});
