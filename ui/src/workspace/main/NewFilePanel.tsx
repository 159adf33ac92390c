// The start panel shown while no file is open.
import { useContext, useRef, useState } from "react";
import type { ProjectConfig } from "../../core/project";
import {
  Button,
  CodeColor,
  CodeEditor,
  Spinner,
  SwitchToggle,
  Text,
  TextInput,
  aiButtonStyle,
  runButtonStyle,
  useIsDark,
  useTheme,
} from "../../kit";
import { UserPreferenceContext } from "../contexts";
import { slots } from "../slots";
import { useNewTest } from "./useNewTest";

function Card({ title, children, width }: { title: string; children: React.ReactNode; width: string }) {
  const palette = useTheme();
  return (
    <div
      style={{
        flex: `1 1 ${width}`,
        minWidth: 280,
        background: palette.explorerBg,
        border: `1px solid ${palette.lineGrey}`,
        borderRadius: 12,
        padding: 20,
        display: "flex",
        flexDirection: "column",
        gap: 10,
        boxSizing: "border-box",
      }}
    >
      <Text variant="largeSemilBold">{title}</Text>
      {children}
    </div>
  );
}

const Label = ({ text }: { text: string }) => (
  <Text variant="small" codeVariant={CodeColor.grey}>
    {text}
  </Text>
);

function HowItWorks() {
  const palette = useTheme();
  return (
    <div
      style={{
        background: palette.mainBg,
        borderRadius: 8,
        padding: "10px 14px",
        display: "flex",
        flexDirection: "column",
        gap: 4,
      }}
    >
      <Text variant="smallSemiBold">How it works:</Text>
      <Text variant="small">• Enter URL and click open browser</Text>
      <Text variant="small">• Use your web app — click, type, navigate</Text>
      <Text variant="small">• Test automation is generated</Text>
    </div>
  );
}

export default function NewFilePanel({ project }: { project: ProjectConfig }) {
  const palette = useTheme();
  const dark = useIsDark();
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const [featureName, setFeatureName] = useState("MyFeature");
  const { testName, setTestName, url, typeUrl, urlError, steps, setSteps, busy, error, start } = useNewTest(project);
  // The theme is offered here on the very first start only: the first-start flag as it was when the panel opened.
  const firstStart = useRef(userPreference.behaviourTracking?.firstTime === true);
  const web = project.automationTypes.includes("web");
  const agent = project.mode === "agent";

  const urlField = (
    <>
      <Label text="Website URL" />
      <TextInput value={url} onChange={typeUrl} placeHolder="https://www.example.com" error={urlError} />
    </>
  );
  const nameField = (
    <>
      <Label text="Test Case Name" />
      <TextInput value={testName} onChange={setTestName} placeHolder="test name" />
    </>
  );

  return (
    <div
      data-testid="new-file-panel"
      style={{ padding: 24, display: "flex", flexDirection: "column", gap: 18, maxWidth: 1100, margin: "0 auto" }}
    >
      <div>
        <Text variant="h2" block>
          {project.name || project.id}
        </Text>
        <Text variant="small" codeVariant={CodeColor.grey}>
          {project.path}
        </Text>
      </div>
      <div style={{ display: "flex", gap: 18, flexWrap: "wrap" }}>
        <Card title="Test Case Generation" width={web ? "45%" : "100%"}>
          <Label text="Feature name" />
          <TextInput value={featureName} onChange={setFeatureName} placeHolder="feature name" />
          <slots.GenerateTestsPanel featureName={featureName} />
        </Card>
        {web && !agent && (
          <Card title="Automate Test" width="45%">
            {nameField}
            {urlField}
            <HowItWorks />
            <div>
              {busy ? (
                <Spinner />
              ) : (
                <Button
                  text="Open Browser and Automate"
                  iconProps={{ name: "action-record" }}
                  styles={runButtonStyle(palette)}
                  onClick={() => void start()}
                />
              )}
            </div>
          </Card>
        )}
        {web && agent && (
          <Card title="Execute Test" width="45%">
            {nameField}
            {urlField}
            <Label text="Test Steps" />
            <CodeEditor
              content={steps}
              language="plaintext"
              placeHolder="Enter test steps here"
              onChange={setSteps}
              styles={{ width: "100%" }}
            />
            <div>
              {busy ? (
                <Spinner />
              ) : (
                <Button text="Save And Execute" styles={aiButtonStyle(dark)} onClick={() => void start()} />
              )}
            </div>
          </Card>
        )}
      </div>
      {error && (
        <Text variant="small" codeVariant={CodeColor.red}>
          {error}
        </Text>
      )}
      {firstStart.current && (
        <div data-testid="theme-choice" style={{ display: "flex", alignItems: "center", gap: 12 }}>
          <SwitchToggle
            leftLabel="Light"
            rightLabel="Dark"
            current={userPreference.theme === "light" ? "left" : "right"}
            onToggle={(side) =>
              void updateUserPreference((latest) => ({ ...latest, theme: side === "left" ? "light" : "dark" }), true)
            }
          />
          <Text variant="small" codeVariant={CodeColor.grey}>
            (You can change later from Settings)
          </Text>
        </div>
      )}
    </div>
  );
}
