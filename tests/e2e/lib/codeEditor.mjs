// The code editor as the suites reach it: its editable element, and an expression giving its whole
// text (only the lines near the screen are drawn, so the element's own text is not the whole).

/** The editable element of the code editor inside `scope` (a CSS selector). */
export const codeInput = (scope) => `${scope} .cm-content`;

/** A script expression: the whole text of the code editor whose editable element is `input` (undefined while it loads). */
export const codeTextJs = (input) => `document.querySelector(${JSON.stringify(input)})?.cmTile.root.view.state.doc.toString()`;
