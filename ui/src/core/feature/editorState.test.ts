import { describe, expect, test } from "vitest";
import {
  type FeatureEditorAction,
  type FeatureEditorState,
  featureEditorReducer,
  firstShown,
  initialFeatureEditorState,
  planSend,
  scopeChanged,
} from "./editorState";
import { type FeatureRecord, emptyFeatureRecord } from "./featureFile";

const run = (actions: FeatureEditorAction[], from = initialFeatureEditorState()) =>
  actions.reduce<FeatureEditorState>(featureEditorReducer, from);

const note = { type: "text", link: "note", payload: { text: "n" } };
const pic = { type: "file", link: "/tmp/shot.png", tempFile: true, payload: { size: 3 } };
const history: FeatureEditorAction = { type: "historyRead", entries: [], aiQuestions: [] };
const cached: FeatureEditorAction = { type: "cachedRead", cached: {} };

describe("feature editor state", () => {
  test.each<[string, FeatureEditorAction[], Partial<FeatureEditorState>]>([
    [
      "the first read's unsaved attachments go into the input",
      [{ type: "featureRead", unsavedAttachments: [note] }],
      { attachments: [note], attachmentsTaken: true, featureSettled: true },
    ],
    [
      "a later read (a generation rewriting the file) leaves the input as the user has it",
      [
        { type: "featureRead", unsavedAttachments: [note] },
        { type: "attachments", attachments: [] },
        { type: "featureRead", unsavedAttachments: [pic] },
      ],
      { attachments: [] },
    ],
    [
      "a failed read settles without taking attachments; the next good read takes them",
      [
        { type: "featureRead", unsavedAttachments: undefined },
        { type: "featureRead", unsavedAttachments: [note] },
      ],
      { attachments: [note], attachmentsTaken: true, featureSettled: true },
    ],
    [
      "answers already saved in the feature are not pending again",
      [
        {
          type: "answers",
          rows: [
            { question: " Guests? ", answer: "yes" },
            { question: "Coupons?", answer: "no" },
          ],
          saved: [{ question: "Guests?", answer: "yes" }],
        },
      ],
      { pendingAnswers: [{ question: "Coupons?", answer: "no" }] },
    ],
    [
      "an answer saved as ignored differs from the same answer not ignored",
      [
        {
          type: "answers",
          rows: [{ question: "Guests?", answer: "yes" }],
          saved: [{ question: "Guests?", answer: "yes", ignore: true }],
        },
      ],
      { pendingAnswers: [{ question: "Guests?", answer: "yes" }] },
    ],
    [
      "a send clears the input's items and leaves the open dialogs",
      [
        { type: "text", text: "more tests" },
        { type: "attachments", attachments: [note] },
        { type: "scope", lines: ["cart"] },
        { type: "answers", rows: [{ question: "Q", answer: "A" }], saved: [] },
        { type: "details", open: true },
        { type: "sent" },
      ],
      { text: "", attachments: [], pendingScope: undefined, pendingAnswers: [], detailsOpen: true },
    ],
    [
      "a generation that wrote nothing opens no summary",
      [{ type: "generated", summary: undefined }],
      { saved: undefined },
    ],
    [
      "the summary stays until closed",
      [
        { type: "generated", summary: { tests: 3, questions: 1, durationMs: 900 } },
        { type: "generated", summary: undefined },
      ],
      { saved: { tests: 3, questions: 1, durationMs: 900 } },
    ],
    [
      "closing the summary",
      [{ type: "generated", summary: { tests: 3, questions: 1, durationMs: 900 } }, { type: "closeSaved" }],
      { saved: undefined },
    ],
  ])("%s", (_, actions, want) => {
    const state = run(actions);
    // Member by member: a member wanted absent may be missing or undefined.
    for (const [key, value] of Object.entries(want)) expect(state[key as keyof FeatureEditorState]).toEqual(value);
  });

  test.each<[string, FeatureEditorAction[], boolean]>([
    ["nothing read yet", [], false],
    ["the file only", [{ type: "featureRead", unsavedAttachments: [] }], false],
    ["file and history, kept tests still reading", [{ type: "featureRead", unsavedAttachments: [] }, history], false],
    ["all three", [{ type: "featureRead", unsavedAttachments: [] }, history, cached], true],
    [
      "a failed read, history and kept tests",
      [{ type: "featureRead", unsavedAttachments: undefined }, history, cached],
      true,
    ],
  ])("first shown: %s", (_, actions, want) => {
    expect(firstShown(run(actions))).toBe(want);
  });
});

describe("scope changed", () => {
  const feature = { ...emptyFeatureRecord(), scope: ["cart", "payment"] };
  test.each<[string, string[] | undefined, boolean]>([
    ["none pending", undefined, false],
    ["same lines, other order", ["payment", "cart"], false],
    ["a line less", ["cart"], true],
    ["a line more", ["cart", "payment", "guests"], true],
    ["a line repeated", ["cart", "cart", "payment"], true],
  ])("%s", (_, pending, want) => {
    expect(scopeChanged(pending, feature)).toBe(want);
  });
});

describe("a send's plan", () => {
  const feature: FeatureRecord = {
    ...emptyFeatureRecord(),
    summary: "Checkout",
    scope: ["cart"],
    questions: ["Guests?", "Coupons?"],
    answers: [],
    attachments: [note],
    unsavedAttachments: [pic],
  };
  const picked2 = { type: "file", link: "/tmp/spec.pdf", tempFile: true };
  const link = { type: "link", link: "https://x.example" };

  test("picked files take their stored names in order; answers move out of the questions", () => {
    const plan = planSend(feature, {
      attachments: [pic, link, picked2],
      stored: ["shot.png", "spec.pdf"],
      scope: ["cart", "payment"],
      text: "",
      pendingAnswers: [{ question: "Guests?", answer: "yes" }],
    });
    expect(plan.added).toEqual([{ type: "file", link: "shot.png" }, link, { type: "file", link: "spec.pdf" }]);
    expect(plan.next).toMatchObject({
      scope: ["cart", "payment"],
      questions: ["Coupons?"],
      answers: [{ question: "Guests?", answer: "yes" }],
      attachments: [note, ...plan.added],
      unsavedAttachments: [],
    });
    expect(plan.requestData.attachments.map((a) => (a as { type: string }).type)).toEqual([
      "scope",
      "message",
      "file",
      "link",
      "file",
      "answers",
    ]);
    expect(plan.message).toBe("Generate tests");
    expect(plan.reRun).toBe(true);
  });

  test("a message alone: no scope item, no answers item, the typed message", () => {
    const plan = planSend(feature, {
      attachments: [],
      stored: [],
      scope: ["cart"],
      text: "only login",
      pendingAnswers: [],
    });
    expect(plan.requestData.attachments).toEqual([{ type: "message", payload: { message: "only login" } }]);
    expect(plan.message).toBe("only login");
    // Questions were asked before, but this request adds nothing new.
    expect(plan.reRun).toBe(false);
  });
});
