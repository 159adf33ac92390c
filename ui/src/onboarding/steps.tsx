// The six steps of the first-run setup. Each step reports its failure to the frame's error bar
// and its completion to the wizard; long work checks `live()` so a skipped or left step stays quiet.
import { useEffect, useRef, useState } from "react";
import { OnboardingText, PAGE_STAGES, SITE_STAGES } from "../core/onboarding";
import type { ProjectConfig } from "../core/project";
import type { RecordedEvent, RecordedResult } from "../core/recording/model";
import { validateUrl } from "../core/stepEntry";
import { Button, ButtonVariant, CodeColor, Dropdown, Icon, Link, Spinner, Text, TextInput, useTheme } from "../kit";
import { open as openDialog } from "../platform/dialog";
import { stepText } from "../core/recording/stepText";
import { appStores, webClient, type RecorderStore, recorderStore, slots } from "../workspace";
import { ActionCard, Footer, StageProgress, StatCard, StepHeader } from "./parts";
import { folderRefusal } from "./projectSetup";
import {
  type GeneratedCase,
  type SiteAnalysis,
  type WizardEnv,
  analysePage,
  analyseSite,
  runWebDump,
} from "./wizardIo";

export interface StepCallbacks {
  setError: (text: string) => void;
  /** False once the step is left or skipped: its results are dropped then. */
  live: () => boolean;
}

// ---------------------------------------------------------------- 1: project folder

export function ProjectStep({
  onContinue,
  onForceOpen,
  setError,
  busy,
}: {
  onContinue: (project: ProjectConfig, parent: string) => void;
  onForceOpen: () => void;
  setError: (text: string) => void;
  busy: boolean;
}) {
  const [projects, setProjects] = useState<ProjectConfig[] | undefined>(undefined);
  const [selected, setSelected] = useState("");
  const [folder, setFolder] = useState("");
  const [refused, setRefused] = useState(false);

  useEffect(() => {
    let live = true;
    webClient.fetchWebProjects().then((list) => {
      if (!live) return;
      setProjects(list);
      setSelected(list[0]?.id ?? "");
    });
    return () => {
      live = false;
    };
  }, []);

  const project = projects?.find((p) => p.id === selected);

  useEffect(() => {
    let live = true;
    if (!folder || !project) return;
    void appStores()
      .then(({ pfs }) => folderRefusal(pfs, folder, project.name))
      .then((text) => {
        if (!live) return;
        setRefused(!!text);
        setError(text ?? "");
      });
    return () => {
      live = false;
    };
  }, [folder, project, setError]);

  const browse = async () => {
    const picked = await openDialog({ title: "Choose project folder", directory: true, multiple: false }).catch(
      () => null,
    );
    if (typeof picked === "string" && picked !== "") setFolder(picked);
  };

  return (
    <div data-testid="wizard-project-step">
      <StepHeader
        icon="FolderOpen"
        title="Select Your Project Folder"
        text="Choose the root directory for your Kestrion project"
      />
      {projects === undefined ? (
        <Spinner label="Loading your projects..." labelPosition="right" />
      ) : projects.length === 0 ? (
        <Text variant="medium" codeVariant={CodeColor.grey}>
          Your account has no projects yet. Create a project on the web app, then come back here.
        </Text>
      ) : (
        <div style={{ display: "flex", flexDirection: "column", gap: 18 }}>
          {projects.length >= 2 ? (
            <div data-testid="wizard-project-select">
              <div style={{ marginBottom: 6 }}>
                <Text variant="smallSemiBold">Select Project</Text>
              </div>
              <Dropdown
                current={selected}
                optionValues={projects.map((p) => ({ key: p.id, text: `${p.name} (${p.id})` }))}
                onOptionChange={setSelected}
              />
            </div>
          ) : (
            <div>
              <Text variant="smallSemiBold" codeVariant={CodeColor.grey}>
                Project
              </Text>
              <div style={{ marginTop: 4 }}>
                <Text variant="largeSemilBold">{project?.name}</Text>
              </div>
            </div>
          )}
          <ActionCard
            testId="wizard-choose-folder"
            icon="FolderOpen"
            title="Choose Project Folder"
            text="Click to browse and select the root directory for your Kestrion project."
            onClick={() => void browse()}
          >
            {folder && (
              <span style={{ marginTop: 8, display: "flex", gap: 6, flexWrap: "wrap" }} data-testid="wizard-folder">
                <Text variant="smallSemiBold">Selected folder:</Text>
                <Text variant="small" codeVariant={CodeColor.blue} style={{ wordBreak: "break-all" }}>
                  {folder}
                </Text>
              </span>
            )}
          </ActionCard>
        </div>
      )}
      <Footer>
        <div style={{ flex: 1, alignSelf: "center" }}>
          <Link onClick={onForceOpen}>Or open an existing project folder instead</Link>
        </div>
        {busy && <Spinner />}
        <Button
          text="Continue"
          disabled={!folder || !project || refused || busy}
          onClick={() => project && onContinue(project, folder)}
          dataTestId="wizard-continue"
        />
      </Footer>
    </div>
  );
}

// ---------------------------------------------------------------- 2: address

export function UrlStep({
  initial,
  onContinue,
  setError,
}: {
  initial: string;
  onContinue: (url: string) => void;
  setError: (text: string) => void;
}) {
  const [url, setUrl] = useState(initial);
  const valid = validateUrl(url) === undefined;
  const submit = () => {
    const problem = validateUrl(url);
    if (problem !== undefined) return setError(problem || OnboardingText.invalidUrl);
    setError("");
    onContinue(url.trim());
  };
  return (
    <div data-testid="wizard-url-step">
      <StepHeader icon="object-computer" title="Enter Application URL" text="Enter the URL for your application" />
      <div
        onKeyDown={(e) => {
          if (e.key === "Enter" && valid) submit();
        }}
      >
        <TextInput value={url} onChange={(v) => setUrl(v ?? "")} placeHolder="http://localhost:3000" autoFocus />
      </div>
      <Footer>
        <Button text="Continue" disabled={!valid} onClick={submit} dataTestId="wizard-continue" />
      </Footer>
    </div>
  );
}

// ---------------------------------------------------------------- 3: the first page

export function PageAnalysisStep({
  env,
  url,
  onDone,
  setError,
  live,
}: StepCallbacks & { env: () => Promise<WizardEnv | undefined>; url: string; onDone: () => void }) {
  const [stage, setStage] = useState(0);
  const [failed, setFailed] = useState(false);
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    const stageIf = (s: number) => live() && setStage((now) => Math.max(now, s));
    const failWith = (text: string) => {
      if (!live()) return;
      setFailed(true);
      setError(text);
    };
    void (async () => {
      const e = await env();
      if (!e || !(await slots.companionsReady())) return failWith(OnboardingText.missingDependencies);
      stageIf(1);
      const dump = await runWebDump(e, url, stageIf);
      if (!dump.success) return failWith(dump.error);
      const analysed = await analysePage(e, url, dump.data, stageIf);
      if (!analysed.success) return failWith(analysed.error);
      if (live()) onDone();
    })();
  }, [env, url, onDone, setError, live]);
  return (
    <div data-testid="wizard-page-analysis">
      <StepHeader
        icon="object-sparkles"
        title="Analysing your System and Application"
        text="Kestrion is crawling your application to understand its structure and set up system libraries and configurations"
      />
      <StageProgress stages={PAGE_STAGES} stage={stage} failed={failed} />
    </div>
  );
}

// ---------------------------------------------------------------- 4: recording

const resultOf = (rec: RecorderStore) => rec.value.recordedResult as RecordedResult | undefined;

export function BrowserStep({
  env,
  url,
  onDone,
  setError,
  live,
}: StepCallbacks & {
  env: () => Promise<WizardEnv | undefined>;
  url: string;
  onDone: (recorded: RecordedResult, pageData: unknown[], actions: RecordedEvent[]) => void;
}) {
  const palette = useTheme();
  const store = useRef<RecorderStore | undefined>(undefined);
  const [snapshot, setSnapshot] = useState<{ mode?: string; steps: RecordedResult["steps"] }>({ steps: [] });
  const [stopping, setStopping] = useState(false);
  const kept = useRef<RecordedResult | undefined>(undefined);
  const ended = useRef(false);

  useEffect(() => {
    if (store.current) return;
    const rec = recorderStore(() => setSnapshot({ mode: rec.value.recorderMode, steps: resultOf(rec)?.steps ?? [] }));
    store.current = rec;
    void (async () => {
      const e = await env();
      if (!e) return live() && setError(`Error starting recorder: ${OnboardingText.missingDependencies}`);
      const started = await slots.startRecorder(e, () => rec.value, {
        url,
        type: "steps",
        inline: false,
        environment: "default",
        onClose: (pageData, actions) => {
          ended.current = true;
          if (!live()) return;
          const recorded = kept.current ?? resultOf(rec);
          if (recorded && recorded.steps.length > 0) onDone(recorded, pageData, actions);
          else setError("The browser was closed before any action was recorded.");
        },
      });
      if (!started.success && live()) setError(`Error starting recorder: ${started.error}`);
    })();
  }, [env, url, onDone, setError, live]);

  // A recorder still open when the step is left is stopped with it.
  useEffect(
    () => () => {
      const child = store.current?.value.recorderChild;
      if (child && !ended.current) void child.kill().catch(() => undefined);
    },
    [],
  );

  const done = async () => {
    const rec = store.current;
    if (!rec) return;
    setStopping(true);
    kept.current = resultOf(rec);
    const child = rec.value.recorderChild;
    await slots.writeRecorderCommand(child, "stop_recording");
    await child?.kill().catch(() => undefined);
  };

  const recording = snapshot.mode === "recording";
  const error = snapshot.mode === "error" ? (store.current?.value.recorderError ?? "") : "";
  useEffect(() => {
    if (error && live()) setError(`Error starting recorder: ${error}`);
  }, [error, live, setError]);

  return (
    <div data-testid="wizard-browser-step">
      <StepHeader
        icon="action-record"
        title="Perform Actions in Browser"
        text="A Chromium browser window has been opened with your application. Please interact with your app - navigate through pages, click buttons, fill forms, and explore the functionality."
      />
      <div
        style={{
          background: palette.themeLighter,
          borderRadius: 8,
          padding: "10px 14px",
          marginBottom: 18,
        }}
      >
        <Text variant="small">💡 Tip: Try to cover the main user flows and features you want Kestrion to analyze</Text>
      </div>
      <div style={{ display: "flex", alignItems: "center", gap: 10, marginBottom: 10 }}>
        {recording ? (
          <span
            style={{ width: 10, height: 10, borderRadius: 5, background: palette.codeRed, display: "inline-block" }}
          />
        ) : (
          !error && <Spinner />
        )}
        <Text variant="mediumSemiBold">
          {recording
            ? `Recording — ${snapshot.steps.length} ${snapshot.steps.length === 1 ? "step" : "steps"} so far`
            : error
              ? "The recorder stopped"
              : "Opening the browser..."}
        </Text>
      </div>
      {snapshot.steps.length > 0 && (
        <div
          data-testid="wizard-recorded-steps"
          style={{
            maxHeight: 220,
            overflowY: "auto",
            border: `1px solid ${palette.lineGrey}`,
            borderRadius: 8,
            padding: 6,
            display: "flex",
            flexDirection: "column",
            gap: 2,
          }}
        >
          {snapshot.steps.map((s, i) => (
            <div
              key={i}
              data-testid="wizard-recorded-step"
              style={{ display: "flex", gap: 8, fontSize: 12, padding: "3px 6px", borderRadius: 4 }}
            >
              <span style={{ width: 22, color: palette.neutralSecondary }}>
                {s.index !== undefined ? s.index + 1 : "#"}
              </span>
              <span style={{ flex: 1, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
                {stepText(s)}
              </span>
            </div>
          ))}
        </div>
      )}
      <Footer>
        {stopping && <Spinner />}
        <Button
          text="I'm Done with Browser Actions"
          disabled={snapshot.steps.length === 0 || stopping}
          onClick={() => void done()}
          dataTestId="wizard-done-recording"
        />
      </Footer>
    </div>
  );
}

// ---------------------------------------------------------------- 5: the recording's analysis

export function SiteAnalysisStep({
  env,
  recorded,
  pageData,
  onDone,
  setError,
  live,
}: StepCallbacks & {
  env: () => Promise<WizardEnv | undefined>;
  recorded: RecordedResult;
  pageData: unknown[];
  onDone: (analysis: SiteAnalysis) => void;
}) {
  const [stage, setStage] = useState(0);
  const [failed, setFailed] = useState(false);
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    const failWith = (text: string) => {
      if (!live()) return;
      setFailed(true);
      setError(text);
    };
    void (async () => {
      const e = await env();
      if (!e || !(await slots.companionsReady())) return failWith(OnboardingText.missingDependencies);
      const result = await analyseSite(e, recorded, pageData, (s) => live() && setStage((now) => Math.max(now, s)));
      if (!result.success) return failWith(result.error);
      if (live()) onDone(result.data);
    })();
  }, [env, recorded, pageData, onDone, setError, live]);
  return (
    <div data-testid="wizard-site-analysis">
      <StepHeader
        icon="object-sparkles"
        title="Analysing Your Application"
        text="Kestrion is crawling your application UI and user flows to understand the use cases"
      />
      <StageProgress stages={SITE_STAGES} stage={stage} failed={failed} />
    </div>
  );
}

// ---------------------------------------------------------------- 6: summary

export function SummaryStep({
  skipped,
  summary,
  testCases,
  finishing,
  onGoBack,
  onStart,
}: {
  skipped: boolean;
  summary: string;
  testCases: GeneratedCase[];
  finishing: boolean;
  onGoBack: () => void;
  onStart: () => void;
}) {
  const palette = useTheme();
  const start = (
    <Button
      text="Start Using Kestrion"
      disabled={finishing}
      onClick={onStart}
      dataTestId="wizard-start"
      iconProps={{ name: "ChevronRight", iconPlacement: "right" }}
    />
  );
  if (skipped)
    return (
      <div data-testid="wizard-summary" data-skipped="true">
        <StepHeader
          icon="Info"
          title="You have skipped the analysis."
          text="Go back to run the analysis — or dive right in and start using Kestrion!"
        />
        <Footer>
          {finishing && <Spinner />}
          <Button variant={ButtonVariant.secondary} text="Go Back" onClick={onGoBack} dataTestId="wizard-go-back" />
          {start}
        </Footer>
      </div>
    );
  return (
    <div data-testid="wizard-summary">
      <StepHeader
        icon="Completed"
        title="Analysis Complete!"
        text="Kestrion has successfully analyzed your application and setup the project."
      />
      <div style={{ display: "flex", gap: 12, marginBottom: 22 }}>
        <StatCard title="Ready" text="For Testing" />
        <StatCard title="Mapped" text="User Flows" />
      </div>
      <Text variant="largeSemilBold" block>
        Summary
      </Text>
      <div
        data-testid="wizard-summary-text"
        style={{ marginTop: 6, marginBottom: 20, whiteSpace: "pre-wrap", color: palette.neutralPrimary, fontSize: 14 }}
      >
        {summary || "No summary was given for this application."}
      </div>
      <Text variant="largeSemilBold" block>
        Use Cases
      </Text>
      <ul data-testid="wizard-use-cases" style={{ margin: "8px 0 0", paddingLeft: 0, listStyle: "none" }}>
        {testCases.length === 0 && (
          <li>
            <Text variant="medium" codeVariant={CodeColor.grey}>
              No use cases were found.
            </Text>
          </li>
        )}
        {testCases.map((t, i) => (
          <li key={i} data-testid="wizard-use-case" style={{ display: "flex", gap: 8, padding: "4px 0" }}>
            <Icon name="CheckMark" size={14} color="codeGreen" />
            <Text variant="medium">{t.summary || t.label}</Text>
          </li>
        ))}
      </ul>
      <Footer>
        {finishing && <Spinner />}
        {start}
      </Footer>
    </div>
  );
}
