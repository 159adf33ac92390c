// For component tests: the code editor's text read and replaced as a user's edit replaces it.
import { EditorView } from "@codemirror/view";
import { act } from "@testing-library/react";

const viewOf = (el: Element) => {
  const view = EditorView.findFromDOM((el.closest(".cm-editor") ?? el) as HTMLElement);
  if (!view) throw new Error("no code editor here");
  return view;
};

/** The editable element of the first code editor in `scope`, once the editor has loaded. */
export const codeInputIn = (scope: ParentNode = document) => scope.querySelector<HTMLElement>(".cm-content");

export const codeText = (el: Element) => viewOf(el).state.doc.toString();

/** The whole text replaced, as by a paste over all of it. */
export function typeCode(el: Element, text: string): void {
  const view = viewOf(el);
  act(() => view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, userEvent: "input.paste" }));
}
