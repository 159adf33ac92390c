// The first-run setup: from a signed-in account to a web project with locator rules, a recorded
// test and generated test cases, in six steps inside one frame.
import { useContext, useEffect, useState } from "react";
import { errorLinkOf } from "../core/onboarding";
import type { ProjectConfig } from "../core/project";
import type { ProjectFs } from "../core/projectFs";
import { ProjectContext, ProjectFsContext, appStores } from "../workspace";
import { WizardFrame } from "./parts";
import { BrowserStep, PageAnalysisStep, ProjectStep, SiteAnalysisStep, SummaryStep, UrlStep } from "./steps";
import { useWizard } from "./useWizard";

export interface OnboardingWizardProps {
  onForceOpen: () => void;
  project?: ProjectConfig;
}

export default function OnboardingWizard(props: OnboardingWizardProps) {
  const [pfs, setPfs] = useState<ProjectFs | undefined>(undefined);
  useEffect(() => {
    let live = true;
    void appStores().then((s) => live && setPfs(s.pfs));
    return () => {
      live = false;
    };
  }, []);
  const outer = useContext(ProjectContext);
  return (
    <ProjectFsContext.Provider value={pfs}>
      <ProjectContext.Provider value={props.project ?? outer}>
        <Wizard {...props} />
      </ProjectContext.Provider>
    </ProjectFsContext.Provider>
  );
}

function Wizard({ onForceOpen, project }: OnboardingWizardProps) {
  const w = useWizard(project);
  const { commands, step, url, setUrl, recorded, summary, testCases, error, setErrorText, skipped, setSkipped } = w;
  const { busy, epoch, skippedRef, live, goTo, setError, env, createFolder, skip, start, onErrorLink } = w;
  const { onRecorded, onSiteAnalysed, onPageAnalysed } = w;

  let body;
  if (step === 1)
    body = <ProjectStep onContinue={createFolder} onForceOpen={onForceOpen} setError={setError} busy={busy} />;
  else if (step === 2)
    body = (
      <UrlStep
        initial={url}
        setError={setError}
        onContinue={(u) => {
          setUrl(u);
          goTo(3);
        }}
      />
    );
  else if (step === 3)
    body = <PageAnalysisStep key={epoch} env={env} url={url} onDone={onPageAnalysed} setError={setError} live={live} />;
  else if (step === 4)
    body = <BrowserStep key={epoch} env={env} url={url} onDone={onRecorded} setError={setError} live={live} />;
  else if (step === 5 && recorded)
    body = (
      <SiteAnalysisStep
        key={epoch}
        env={env}
        recorded={recorded.result}
        pageData={recorded.pageData}
        onDone={onSiteAnalysed}
        setError={setError}
        live={live}
      />
    );
  else
    body = (
      <SummaryStep
        skipped={skipped}
        summary={summary}
        testCases={testCases}
        finishing={step === 7}
        onGoBack={() => {
          skippedRef.current = false;
          setSkipped(false);
          goTo(2);
        }}
        onStart={() => void start()}
      />
    );

  return (
    <WizardFrame
      step={step}
      error={error}
      errorLink={errorLinkOf(step, error)}
      onDismissError={() => setErrorText("")}
      onErrorLink={onErrorLink}
      onSkip={step === 3 || step === 5 ? skip : undefined}
      onLogOut={() => {
        void commands.call("log_out").then((r) => {
          if (!r.success) setErrorText(`Logging out failed: ${r.error}`);
        });
      }}
    >
      {body}
    </WizardFrame>
  );
}
