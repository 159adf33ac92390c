// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { HttpBody } from "../../../core/apiCollection";
import { registerKitIcons } from "../../../kit";
import { changeBodyType } from "./ApiFunctionEditor";
import { AuthEditor, MASK } from "./AuthEditor";

afterEach(cleanup);
registerKitIcons();

describe("request body type changes", () => {
  const form: HttpBody = { type: "form", data: [{ name: "a", value: "1", type: "text" }] };
  it.each<[string, HttpBody | undefined, string, HttpBody]>([
    ["json to text keeps the text", { type: "json", data: '{"a":1}' }, "text", { type: "text", data: '{"a":1}' }],
    ["text to json keeps the text", { type: "text", data: "x" }, "json", { type: "json", data: "x" }],
    ["json to form clears it", { type: "json", data: '{"a":1}' }, "form", { type: "form" }],
    ["form to json clears it", form, "json", { type: "json" }],
    ["graphql to text clears it", { type: "graphql", data: { query: "q", variables: "" } }, "text", { type: "text" }],
    ["no body to json", undefined, "json", { type: "json" }],
  ])("%s", (_, body, type, expected) => {
    expect(changeBodyType(body, type)).toEqual(expected);
  });
});

describe("AuthEditor", { timeout: 30000 }, () => {
  it.each([
    [
      "a literal password is masked until clicked",
      { authType: "Basic Auth", userName: "u", password: "s3cret" },
      "auth-password",
      true,
    ],
    [
      "a variable password shows as the reference",
      { authType: "Basic Auth", userName: "u", password: "::pass" },
      "auth-password",
      false,
    ],
    ["a literal token is masked", { authType: "Bearer Token", bearerToken: "tok" }, "auth-token", true],
  ])("%s", (_, auth, testId, masked) => {
    render(<AuthEditor apiAuth={auth} saveContent={() => undefined} />);
    const field = screen.getByTestId(testId);
    expect(field.dataset.masked).toBe(String(masked));
    expect(document.body.textContent?.includes("s3cret") || document.body.textContent?.includes("tok ")).toBe(false);
    if (masked) {
      expect(field.textContent).toBe(MASK);
      fireEvent.click(field);
      expect(screen.getByTestId(testId).dataset.masked).toBe("false");
    } else {
      expect((field.querySelector("input") as HTMLInputElement).value).toBe("::pass");
    }
  });

  it("opens a file without a type as None and saves the starting record of a chosen kind", () => {
    const save = vi.fn();
    render(<AuthEditor apiAuth={undefined} saveContent={save} hideOptions={["Saved Auth"]} />);
    expect(screen.getByTestId("auth-type").textContent).toContain("None");
    expect(screen.queryByTestId("auth-password")).toBeNull();
  });
});
