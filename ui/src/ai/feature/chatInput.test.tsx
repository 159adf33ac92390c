// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, test, vi } from "vitest";
import type { FeatureAnswer, FeatureAttachment } from "../../core/feature/featureFile";
import { KitThemeProvider } from "../../kit/theme";
import { AiChatInput, type AiChatInputProps } from "./AiChatInput";
import { QuestionsDialog } from "./dialogs";

// Tiles of stored pictures look their files up in the project; these tests have none.
vi.mock("../../workspace", async (original) => ({
  ...(await original<object>()),
  appStores: () => new Promise(() => undefined),
}));

afterEach(cleanup);
globalThis.CSS ??= { escape: (s: string) => s } as unknown as typeof CSS;

function Input(
  over: Partial<AiChatInputProps> & { onSent?: (text: string, attachments: FeatureAttachment[]) => void },
) {
  const [text, setText] = useState("");
  const [attachments, setAttachments] = useState<FeatureAttachment[]>([]);
  return (
    <KitThemeProvider mode="dark">
      <AiChatInput
        featurePath="/p/feature/login.feature.vqmx"
        featureAttachments={[]}
        attachments={attachments}
        onAttachments={setAttachments}
        scope={[]}
        scopeChanged={false}
        onScope={() => undefined}
        pendingAnswers={[]}
        text={text}
        onText={setText}
        onSend={() => over.onSent?.(text, attachments)}
        busy={false}
        generatingHere={false}
        stopReady={false}
        {...over}
      />
    </KitThemeProvider>
  );
}

describe("chat input", () => {
  test("Enter sends the typed text; attached files become temporary file attachments", async () => {
    const sent = vi.fn();
    render(<Input onSent={sent} pickFiles={async () => ["/home/u/requirements.pdf", "/home/u/shot.png"]} />);
    fireEvent.click(screen.getByText("Attach files"));
    await vi.waitFor(() => expect(screen.getByTestId("chat-tiles")).toBeTruthy(), { timeout: 25000 });
    const box = screen.getByLabelText("Message");
    fireEvent.change(box, { target: { value: "create login tests" } });
    fireEvent.keyDown(box, { key: "Enter" });
    expect(sent).toHaveBeenCalledWith("create login tests", [
      { type: "file", link: "/home/u/requirements.pdf", tempFile: true },
      { type: "file", link: "/home/u/shot.png", tempFile: true },
    ]);
  });

  test.each([
    ["idle", { busy: false, generatingHere: false, stopReady: false }, "chat-send", false],
    ["another feature generating", { busy: true, generatingHere: false, stopReady: false }, "chat-send", true],
    ["this feature, not yet stoppable", { busy: true, generatingHere: true, stopReady: false }, "chat-spinner", true],
    ["this feature, stoppable", { busy: true, generatingHere: true, stopReady: true }, "chat-stop", true],
  ])("%s", (_name, state, shown, toolsOff) => {
    const sent = vi.fn();
    const stop = vi.fn();
    render(<Input {...state} onSent={sent} onStop={stop} />);
    expect(screen.getByTestId(shown)).toBeTruthy();
    const tool = screen.getByText("Define Scope").closest("button")!;
    expect(tool.disabled).toBe(toolsOff);
    fireEvent.keyDown(screen.getByLabelText("Message"), { key: "Enter" });
    expect(sent).toHaveBeenCalledTimes(state.busy ? 0 : 1);
    if (shown === "chat-stop") {
      fireEvent.click(screen.getByTestId("chat-stop"));
      expect(stop).toHaveBeenCalled();
    }
  });

  test("the detached form has no gaps tool and no send button", () => {
    render(<Input onSend={undefined} onAnswerGaps={undefined} />);
    expect(screen.queryByText("Answer Gaps")).toBeNull();
    expect(screen.queryByTestId("chat-send")).toBeNull();
  });
});

describe("questions dialog", () => {
  const open = (questions: string[], answers: FeatureAnswer[]) => {
    const added = vi.fn();
    render(
      <KitThemeProvider mode="dark">
        <QuestionsDialog questions={questions} answers={answers} onAdd={added} onDismiss={() => undefined} />
      </KitThemeProvider>,
    );
    return added;
  };

  test("rows with existing answers, ignoring, and Add returning answered or ignored rows", async () => {
    const added = open(
      ["Which roles exist?", "Is SSO needed?", "Max password length?"],
      [{ question: "which roles exist? ", answer: "admin, viewer" }],
    );
    expect(screen.getAllByTestId("question-row")).toHaveLength(3);
    expect((screen.getByLabelText("Answer 1") as HTMLTextAreaElement).value).toBe("admin, viewer");
    await vi.waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText("Answer 1")), { timeout: 25000 });
    fireEvent.click(screen.getAllByText("Ignore")[1]);
    expect(screen.getByText("2. Is SSO needed?").style.textDecoration).toBe("line-through");
    fireEvent.change(screen.getByLabelText("Answer 3"), { target: { value: "  " } });
    fireEvent.click(screen.getByText("Add"));
    expect(added).toHaveBeenCalledWith([
      { question: "Which roles exist?", answer: "admin, viewer" },
      { question: "Is SSO needed?", answer: "", ignore: true },
    ]);
  });

  test("no questions and no answers", () => {
    open([], []);
    expect(screen.getByText("No open gaps in the feature!")).toBeTruthy();
  });
});
