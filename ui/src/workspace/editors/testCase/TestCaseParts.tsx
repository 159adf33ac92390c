// The test case editor's header and tab bar, kept apart so a step commit leaves them as drawn.
import { Pivot, PivotItem } from "@fluentui/react";
import { memo, useState } from "react";
import { type TestCaseTab, tabsOf } from "../../../core/testCaseEditor";
import { Text, sharedStyles } from "../../../kit";
import { slots } from "../../slots";
import { TestDetailsSection } from "./TestDetailsSection";

// A step commit changes only the steps: the details and the tab bar (widget-kit fields whose
// styles are worked out on each render) keep their render.
export const Details = memo(TestDetailsSection);
export const TabBar = memo(function TabBar({
  tab,
  agent,
  lineColour,
  onTab,
}: {
  tab: TestCaseTab;
  agent: boolean;
  lineColour: string;
  onTab: (key: TestCaseTab) => void;
}) {
  return (
    <Pivot
      selectedKey={tab}
      headersOnly
      onLinkClick={(item) => {
        const key = item?.props.itemKey as TestCaseTab | undefined;
        if (key && key !== tab) onTab(key);
      }}
      styles={sharedStyles({ root: { borderBottom: `1px solid ${lineColour}` } })}
    >
      {tabsOf(agent).map((t) => (
        <PivotItem
          key={t.key}
          itemKey={t.key}
          headerText={t.label}
          headerButtonProps={{ "data-testid": `tab-${t.key}` } as object}
        />
      ))}
    </Pivot>
  );
});

/** The run header; its hint shows on hover, which re-renders only the header. */
export const TestCaseHeader = memo(function TestCaseHeader({
  tcPath,
  hint,
  testType,
  mobileOs,
}: {
  tcPath: string;
  hint?: string;
  testType: string;
  mobileOs?: string[];
}) {
  const [hover, setHover] = useState(false);
  return (
    <div
      data-testid="test-case-header"
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{ display: "flex", justifyContent: "flex-end", alignItems: "center", gap: 8, minHeight: 32 }}
    >
      {hint !== undefined && (
        <span data-testid="run-hint" style={{ visibility: hover ? "visible" : "hidden" }}>
          <Text variant="small" codeVariant="codeGrey">
            {hint}
          </Text>
        </span>
      )}
      <slots.RunButton
        showConfigAndRun
        tcPath={tcPath}
        disabled={hint !== undefined}
        testType={testType}
        mobileOs={mobileOs}
      />
    </div>
  );
});
