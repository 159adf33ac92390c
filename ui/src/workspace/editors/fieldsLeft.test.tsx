// @vitest-environment jsdom
// Every field that commits when left, left every way: the typed text is handed over once.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { type ReactElement, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { StepPartType } from "../../core/steps";
import {
  CodeEditor,
  DescriptionEditor,
  FormattedTextInput,
  KitThemeProvider,
  SuggestionInput,
  TagInput,
  TextInput,
  commitPendingFields,
  hasPendingFields,
  registerKitIcons,
} from "../../kit";
import { VariableInput } from "./apis/VariableInput";
import { CsvStoreEditor } from "./data/CsvEditors";
import { CellEditor } from "../../kit/CellEditor";
import { NameInput } from "./functions/FunctionHeaderEditor";
import { DetailedStepsEditor } from "./testCase/DetailedStepsEditor";
import { StepPartEditor } from "./testCase/steps/StepPartEditor";
import { codeInputIn, typeCode } from "../../kit/codeEditorTesting";

registerKitIcons();
afterEach(cleanup);
globalThis.CSS ??= { escape: (s: string) => s.replace(/[^\w-]/g, (c) => "\\" + c) } as unknown as typeof CSS;

type Commit = (value: string) => void;
interface FieldCase {
  name: string;
  render: (commit: Commit) => ReactElement;
  /** The element typed into. */
  field: () => HTMLInputElement | HTMLTextAreaElement;
  typed?: string;
  noEnter?: boolean;
  /** Typed as the code editor takes an edit (its own element is no input). */
  byInput?: boolean;
}

const tags = (commit: Commit) => (
  <TagInput tags={[]} onTagsUpdated={(t) => commit(t.map((x) => x.name).join(","))} placeholder="Tag" />
);

const CASES: FieldCase[] = [
  {
    name: "kit TextInput",
    render: (commit) => <TextInput defaultValue="" onBlur={commit} commitOnEnter id="f" />,
    field: () => document.getElementById("f") as HTMLInputElement,
  },
  {
    name: "summary",
    render: (commit) => <DescriptionEditor description="" onSaveDescription={commit} />,
    field: () => screen.getByPlaceholderText("Enter summary") as HTMLInputElement,
  },
  {
    name: "formatted text",
    render: (commit) => <FormattedTextInput text="" editOnly onUpdate={commit} placeholder="F" />,
    field: () => screen.getByPlaceholderText("F") as HTMLInputElement,
  },
  {
    name: "suggestion input taking a new name",
    render: (commit) => (
      <SuggestionInput suggestions={[]} createNew placeholder="S" onItemPicked={(n) => commit(n ?? "")} />
    ),
    field: () => screen.getByPlaceholderText("S") as HTMLInputElement,
    typed: "orders",
  },
  { name: "tags", render: tags, field: () => screen.getByPlaceholderText("Tag") as HTMLInputElement },
  {
    name: "code editor",
    render: (commit) => <CodeEditor content="" onUpdateContent={commit} />,
    field: () => codeInputIn() as unknown as HTMLInputElement,
    noEnter: true,
    byInput: true,
  },
  {
    name: "API field taking a variable",
    render: (commit) => <VariableInput value="" variables={[]} onCommit={commit} placeholder="Path" />,
    field: () => screen.getByPlaceholderText("Path") as HTMLInputElement,
  },
  {
    name: "function name",
    render: (commit) => <NameInput value="" placeholder="API name" onCommit={commit} />,
    field: () => screen.getByPlaceholderText("API name") as HTMLInputElement,
  },
  {
    name: "CSV column separator",
    render: (commit) => (
      <CsvStoreEditor store={{ file: "a.csv", separator: ";" }} onChange={(s) => commit(s.separator ?? "")} />
    ),
    field: () => screen.getByDisplayValue(";") as HTMLInputElement,
  },
  {
    name: "CSV column's field name",
    render: (commit) => (
      <CsvStoreEditor
        store={{
          file: "a.csv",
          separator: ",",
          columnMapping: { mappingType: "CUSTOM", columns: [{ index: 0, mappingName: "", type: "text" }] },
        }}
        onChange={(s) => commit(s.columnMapping?.columns?.[0].mappingName ?? "")}
      />
    ),
    field: () => screen.getByRole("textbox", { name: "Mapping name 1" }) as HTMLInputElement,
    typed: "user_7",
  },
  {
    name: "data cell",
    render: (commit) => <CellEditor cellType="value" value="" ariaLabel="Cell" onUpdate={commit} />,
    field: () => screen.getByRole("textbox", { name: "Cell" }) as HTMLInputElement,
  },
  {
    name: "detailed step",
    render: (commit) => (
      <DetailedStepsEditor
        detailedSteps={[{ action: "", expectedResult: "" }]}
        onSave={(steps) => commit(steps[0].action)}
      />
    ),
    field: () => screen.getByRole("textbox", { name: "Action 1" }) as HTMLTextAreaElement,
  },
  {
    name: "step part",
    render: (commit) => (
      <StepPartEditor
        stepPart={{ type: StepPartType.text, content: "", placeholder: "Value" }}
        editMode
        rowIndex={0}
        onStepContentChange={(p) => commit(p.content ?? "")}
      />
    ),
    field: () => screen.getByRole("textbox", { name: "Value" }) as HTMLInputElement,
  },
  {
    name: "step part in an array",
    render: (commit) => (
      <StepPartEditor
        stepPart={{ type: StepPartType.text, content: "", placeholder: "Value" }}
        editMode
        rowIndex={0}
        inArray
        onStepContentChange={(p) => commit(p.content ?? "")}
      />
    ),
    field: () => screen.getByRole("textbox", { name: "Value" }) as HTMLInputElement,
  },
];

// The form around the field: its "Done" closes it on click, as a function's header does.
function Form({ field, commit }: { field: FieldCase; commit: Commit }) {
  const [open, setOpen] = useState(true);
  return (
    <KitThemeProvider mode="dark">
      {open && field.render(commit)}
      <button type="button" onClick={() => setOpen(false)}>
        Done
      </button>
    </KitThemeProvider>
  );
}

type Way = { way: string; leave: (el: HTMLElement, unmount: () => void) => void };
const WAYS: Way[] = [
  { way: "blur", leave: (el) => fireEvent.blur(el) },
  { way: "Enter", leave: (el) => fireEvent.keyDown(el, { key: "Enter" }) },
  {
    // WebKit gives a pressed button no focus: the click comes with no blur before it.
    way: "a press on the form's button",
    leave: () => {
      const done = screen.getByRole("button", { name: "Done" });
      fireEvent.mouseDown(done);
      fireEvent.mouseUp(done);
      fireEvent.click(done);
    },
  },
  { way: "unmount (tab closed or switched)", leave: (_el, unmount) => unmount() },
  { way: "a flush (window close)", leave: () => act(() => commitPendingFields()) },
];

const ROWS = CASES.flatMap((c) =>
  WAYS.filter((w) => !(c.noEnter && w.way === "Enter")).map((w) => [c.name, w.way, c, w] as const),
);

// Types the text and leaves the field; `due` leaves the last key in the field unseen by React, as a
// page does when the field is left before that key's render.
async function typeAndLeave(field: FieldCase, way: Way, due: boolean) {
  const commit = vi.fn();
  const { unmount } = render(<Form field={field} commit={commit} />);
  const el = await waitFor(() => field.field() ?? expect.fail("no field yet"));
  fireEvent.focus(el);
  const text = field.typed ?? "users/7";
  const seen = due ? text.slice(0, -1) : text;
  if (field.byInput) typeCode(el, text);
  else {
    fireEvent.change(el, { target: { value: seen } });
    el.value = text;
  }
  await act(async () => way.leave(el, unmount));
  // Whatever follows (the blur after Enter or a press, a late flush) hands nothing over again.
  if (el.isConnected && way.way !== "blur") fireEvent.blur(el);
  act(() => commitPendingFields());
  await waitFor(() => expect(commit).toHaveBeenCalled());
  expect(commit.mock.calls.map((c) => c[0])).toEqual([text]);
  expect(hasPendingFields()).toBe(false);
}

// The code editor takes each key from the page itself: none of its keys waits for a render.
const DUE_ROWS = ROWS.filter(([, , c]) => !c.byInput);

describe("a field left", { timeout: 30000 }, () => {
  it.each(ROWS)("%s, by %s, commits what was typed once", (_n, _w, field, way) => typeAndLeave(field, way, false));

  it.each(DUE_ROWS)(
    "%s, by %s, hands over the field's own text once when its last key's render is still due",
    (_n, _w, field, way) => typeAndLeave(field, way, true),
  );

  it("a press that keeps the focus (a suggestion) is no way out", () => {
    const commit = vi.fn();
    render(<TextInput defaultValue="" onBlur={commit} id="f" />);
    const el = document.getElementById("f") as HTMLInputElement;
    fireEvent.focus(el);
    fireEvent.change(el, { target: { value: "ab" } });
    const item = document.createElement("div");
    document.body.append(item);
    item.addEventListener("mousedown", (e) => e.preventDefault());
    fireEvent.mouseDown(item);
    expect(commit).not.toHaveBeenCalled();
    fireEvent.mouseDown(el);
    expect(commit).not.toHaveBeenCalled();
    fireEvent.blur(el);
    expect(commit.mock.calls).toEqual([["ab"]]);
    item.remove();
  });
});
