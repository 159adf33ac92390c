// The options of a tab, opened by a right click on it.
import { Callout, DirectionalHint } from "@fluentui/react";
import { useContext, useEffect, useRef } from "react";
import type { FileEntry } from "../../core/fileTypes";
import { type TabMenuAction, applyTabMenu } from "../../core/openFiles";
import { Button, ButtonVariant } from "../../kit";
import { UserPreferenceContext } from "../contexts";

const ITEMS: { action: TabMenuAction; text: string }[] = [
  { action: "closeAll", text: "Close all tabs" },
  { action: "closeOthers", text: "Close other tabs" },
  { action: "closeToRight", text: "Close tabs to right" },
];

export function TabOptionsMenu({
  target,
  selectedFile,
  onDismiss,
}: {
  target: HTMLElement | string;
  selectedFile: FileEntry;
  onDismiss: () => void;
}) {
  const { updateUserPreference } = useContext(UserPreferenceContext);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const onFocus = () => onDismiss();
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [onDismiss]);

  const choose = async (action: TabMenuAction) => {
    await updateUserPreference((latest) => ({ ...latest, ...applyTabMenu(latest, action, selectedFile) }), false);
    onDismiss();
  };

  return (
    <Callout
      target={target}
      directionalHint={DirectionalHint.bottomLeftEdge}
      isBeakVisible={false}
      gapSpace={2}
      setInitialFocus
      onDismiss={onDismiss}
      preventDismissOnEvent={(e) =>
        e.type === "focus" && !!box.current && e.target instanceof Node && box.current.contains(e.target)
      }
    >
      <div
        ref={box}
        data-testid="tab-options-menu"
        tabIndex={-1}
        style={{ display: "flex", flexDirection: "column", padding: 4 }}
        onBlur={(e) => {
          // Focus that stays inside the menu (its buttons or the callout) keeps it open.
          if (e.relatedTarget instanceof Node && box.current?.contains(e.relatedTarget)) return;
          onDismiss();
        }}
      >
        {ITEMS.map((item) => (
          <Button
            key={item.action}
            variant={ButtonVariant.action}
            text={item.text}
            onClick={() => void choose(item.action)}
          />
        ))}
      </div>
    </Callout>
  );
}
