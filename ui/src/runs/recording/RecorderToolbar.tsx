// The recorder's toolbar: where the next command goes (window and tab), validations, extra
// actions, a new window, comments, storage states and the coordinates mode.
import { ActionButton, type IContextualMenuItem } from "@fluentui/react";
import { useState } from "react";
import type { StepTemplate } from "../../core/steps";
import { CoordinateModes, actionTemplates, validationTemplates } from "../../core/recording/templates";
import { Button, ButtonVariant, Dropdown, Text, useTheme } from "../../kit";

function MenuButton({
  text,
  items,
  testId,
  icon,
}: {
  text: string;
  items: IContextualMenuItem[];
  testId: string;
  icon?: string;
}) {
  const palette = useTheme();
  return (
    <ActionButton
      data-testid={testId}
      text={text}
      iconProps={icon ? { iconName: icon } : undefined}
      menuProps={{ items, calloutProps: { styles: { root: { maxHeight: 360, overflowY: "auto" } } } }}
      styles={{
        root: { color: palette.neutralPrimary, height: 28, fontSize: 12 },
        rootHovered: { color: palette.themePrimary },
        menuIcon: { fontSize: 10 },
      }}
    />
  );
}

const templateItems = (templates: readonly StepTemplate[], choose: (key: string) => void): IContextualMenuItem[] =>
  templates.map((t) => ({
    key: t.key,
    text: t.parts
      .map((p) => (p.type === "action" ? (p.content ?? "") : `<${p.placeholder ?? p.type}>`))
      .filter((w) => w !== "")
      .join(" "),
    onClick: () => choose(t.key),
  }));

export interface RecorderToolbarProps {
  testType: string;
  hasSteps: boolean;
  windows: { id: number; tabs: { id: number }[] }[];
  window: number;
  tab: number;
  onWindow: (id: number) => void;
  onTab: (id: number) => void;
  onTemplate: (key: string) => void;
  onNewWindow: () => void;
  onComment: () => void;
  onStorage: (kind: "save" | "load" | "cookie") => void;
  onCoordinates: (mode: string) => void;
}

export function RecorderToolbar(p: RecorderToolbarProps) {
  const mobile = p.testType === "mobile";
  const [mode, setMode] = useState("false");
  const tabs = p.windows.find((w) => w.id === p.window)?.tabs ?? [];
  const storage: IContextualMenuItem[] = [
    ...(p.hasSteps ? [{ key: "save", text: "Save storage state", onClick: () => p.onStorage("save") }] : []),
    { key: "load", text: "Load storage state", onClick: () => p.onStorage("load") },
    { key: "cookie", text: "Set cookie value", onClick: () => p.onStorage("cookie") },
  ];
  const full = mobile || p.hasSteps;
  return (
    <div data-testid="recorder-toolbar" style={{ display: "flex", flexWrap: "wrap", gap: 4, alignItems: "center" }}>
      {!mobile && (p.windows.length > 1 || tabs.length > 1) && (
        <>
          <Text variant="small">Window</Text>
          <Dropdown
            width={70}
            current={String(p.window)}
            options={p.windows.map((w) => String(w.id))}
            onOptionChange={(k) => p.onWindow(Number(k))}
          />
          <Text variant="small">Tab</Text>
          <Dropdown
            width={70}
            current={String(p.tab)}
            options={tabs.map((t) => String(t.id))}
            onOptionChange={(k) => p.onTab(Number(k))}
          />
        </>
      )}
      {full && (
        <>
          <MenuButton
            testId="recorder-validations"
            text="Validations"
            items={templateItems(validationTemplates(p.testType), p.onTemplate)}
          />
          <MenuButton
            testId="recorder-actions"
            text="Add actions"
            items={templateItems(actionTemplates(p.testType), p.onTemplate)}
          />
        </>
      )}
      {!mobile && p.hasSteps && (
        <Button
          variant={ButtonVariant.action}
          text="Open New Window"
          onClick={p.onNewWindow}
          dataTestId="recorder-new-window"
        />
      )}
      <Button
        variant={ButtonVariant.action}
        text="Add comment"
        onClick={p.onComment}
        dataTestId="recorder-add-comment"
      />
      {!mobile && <MenuButton testId="recorder-storage" text="Manage storage states" items={storage} />}
      {!mobile && p.hasSteps && (
        <MenuButton
          testId="recorder-coordinates"
          text={mode === "false" ? "Co-ordinates mode" : "Co-ordinate actions"}
          items={CoordinateModes.map((m) => ({
            key: m.key,
            text: m.text,
            canCheck: true,
            checked: m.key === mode,
            onClick: () => {
              setMode(m.key);
              p.onCoordinates(m.key);
            },
          }))}
        />
      )}
    </div>
  );
}
