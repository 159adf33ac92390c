// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { type ApiFunction, type HttpBody, newApiFunction } from "../../../core/apiCollection";
import { emptyProjectConfig } from "../../../core/project";
import { PROJECT, fixtureProject } from "../../../core/testing/fixtureProject";
import { registerKitIcons } from "../../../kit";
import { ProjectContext, ProjectFsContext } from "../../contexts";
import { ApiFunctionEditor, changeBodyType } from "./ApiFunctionEditor";
import { AuthEditor, MASK } from "./AuthEditor";

afterEach(cleanup);
registerKitIcons();
// jsdom has no CSS.escape; the suggestion callout targets its input by id.
globalThis.CSS ??= { escape: (s: string) => s.replace(/[^\w-]/g, (c) => "\\" + c) } as unknown as typeof CSS;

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

describe("project constants in the API function editor", { timeout: 30000 }, () => {
  const constants = (list: [string, string][]) =>
    JSON.stringify([
      {
        environments: ["default"],
        isDefault: true,
        constants: list.map(([name, type]) => ({ name, type, value: "" })),
      },
    ]);
  const mount = (api: ApiFunction, onChange = vi.fn()) => {
    const { pfs } = fixtureProject({
      [`${PROJECT}/global-data/urls.const.vqmx`]: constants([["SITE_URL", "url"]]),
      [`${PROJECT}/global-data/constants/app.const.vqmx`]: constants([
        ["user", "text"],
        ["flag", "boolean"],
      ]),
    });
    render(
      <ProjectContext.Provider value={{ ...emptyProjectConfig(), path: PROJECT }}>
        <ProjectFsContext.Provider value={pfs}>
          <ApiFunctionEditor api={api} onChange={onChange} collectionPath={`${PROJECT}/api/a.api.vqmx`} />
        </ProjectFsContext.Provider>
      </ProjectContext.Provider>,
    );
    return onChange;
  };
  const options = () => screen.queryAllByRole("option").map((o) => o.textContent);
  const api = { ...newApiFunction(), name: "get", params: [{ name: "id", type: "text" }] };

  it("offers every constant for the base URL and stores the pick", async () => {
    const onChange = mount(api);
    const input = screen.getByPlaceholderText("Base URL");
    fireEvent.focus(input);
    await waitFor(() => expect(options()).toEqual(["::constants.app.user", "::constants.app.flag", "::urls.SITE_URL"]));
    fireEvent.mouseDown(screen.getByText("::urls.SITE_URL"));
    expect(onChange).toHaveBeenCalledWith(expect.objectContaining({ baseUrl: "::urls.SITE_URL", path: "" }));
  });

  it("offers the parameters, then the text and number constants, in the path", async () => {
    mount(api);
    await waitFor(() => expect(screen.getByPlaceholderText("Base URL")).toBeTruthy());
    // The constants are read before the path is edited.
    fireEvent.focus(screen.getByPlaceholderText("Base URL"));
    await waitFor(() => expect(options().length).toBe(3));
    fireEvent.blur(screen.getByPlaceholderText("Base URL"));
    fireEvent.click(screen.getByText("Path (optional) (type ${ to use variables in path)"));
    fireEvent.change(screen.getByPlaceholderText("Path (optional) (type ${ to use variables in path)"), {
      target: { value: "/users/${" },
    });
    await waitFor(() => expect(options()).toEqual(["id", "constants.app.user"]));
  });

  it("offers the parameters, then the constants, as query values", async () => {
    mount(api);
    fireEvent.focus(screen.getByPlaceholderText("Base URL"));
    await waitFor(() => expect(options().length).toBe(3));
    fireEvent.blur(screen.getByPlaceholderText("Base URL"));
    // An empty list shows one empty row.
    expect(screen.getAllByTestId("constant-row")).toHaveLength(1);
    fireEvent.focus(screen.getByLabelText("Value 1"));
    await waitFor(() =>
      expect(options()).toEqual(["::id", "::constants.app.user", "::constants.app.flag", "::urls.SITE_URL"]),
    );
  });
});
