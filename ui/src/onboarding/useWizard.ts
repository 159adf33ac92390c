// The first-run setup's state: the step and its epoch (work of an earlier visit is dropped),
// what the steps found, and the moves between steps.
import { useCallback, useContext, useMemo, useRef, useState } from "react";
import { errorLinkOf } from "../core/onboarding";
import { navTabOf } from "../core/openFiles";
import type { ProjectConfig } from "../core/project";
import type { RecordedResult } from "../core/recording/model";
import { useCommands } from "../kit";
import { ReloadVersionContext, useUserPreference, aiClient, appStores, useRecordingEnv, webClient } from "../workspace";
import { setupProject, withOpenedProject } from "./projectSetup";
import { type GeneratedCase, type SiteAnalysis, type WizardEnv, domParse } from "./wizardIo";

export function useWizard(project: ProjectConfig | undefined) {
  const commands = useCommands();
  const { updateUserPreference } = useUserPreference();
  const { setReloadVersion } = useContext(ReloadVersionContext);
  const recordingEnv = useRecordingEnv();
  const [step, setStep] = useState(project ? 2 : 1);
  const [url, setUrl] = useState("");
  const [recorded, setRecorded] = useState<{ result: RecordedResult; pageData: unknown[] } | undefined>(undefined);
  const [summary, setSummary] = useState("");
  const [testCases, setTestCases] = useState<GeneratedCase[]>([]);
  const [error, setErrorText] = useState("");
  const [skipped, setSkipped] = useState(false);
  const [busy, setBusy] = useState(false);
  // Each visit of a step has its own epoch; work of an earlier visit (or a skipped one) is dropped.
  const [epoch, setEpoch] = useState(0);
  const epochRef = useRef(0);
  const skippedRef = useRef(false);

  const live = useMemo(() => {
    const mine = epoch;
    return () => epochRef.current === mine && !skippedRef.current;
  }, [epoch]);

  const goTo = useCallback((next: number) => {
    epochRef.current += 1;
    setEpoch(epochRef.current);
    setErrorText("");
    setStep(next);
  }, []);
  const setError = useCallback((text: string) => setErrorText(text), []);

  const env = useCallback(async (): Promise<WizardEnv | undefined> => {
    const base = await recordingEnv();
    if (!base || !base.project.path) return undefined;
    return { ...base, ai: aiClient, uuid: () => crypto.randomUUID(), parse: domParse };
  }, [recordingEnv]);

  const createFolder = async (web: ProjectConfig, parent: string) => {
    setBusy(true);
    setErrorText("");
    try {
      const { pfs } = await appStores();
      const made = await setupProject(pfs, web, parent, (c) => webClient.updateWebProject(c));
      if (!made.success) return setErrorText(made.error);
      // The frame opens the new project, and the setup goes on there with its address.
      await updateUserPreference((prefs) => withOpenedProject(prefs, made.data.path), true);
    } finally {
      setBusy(false);
    }
  };

  const skip = () => {
    skippedRef.current = true;
    setSkipped(true);
    goTo(6);
  };

  const start = async () => {
    if (!project) return;
    setBusy(true);
    setStep(7);
    const saved = await webClient.updateWebProject({ ...project, setupComplete: true });
    if (!saved.success) {
      setBusy(false);
      setStep(6);
      return setErrorText(saved.error || "The project could not be marked as set up.");
    }
    await new Promise((r) => setTimeout(r, 500));
    setReloadVersion((v) => v + 1);
  };

  const onErrorLink = () => {
    if (errorLinkOf(step, error) === "reload") setReloadVersion((v) => v + 1);
    else {
      const back = Math.max(1, Math.min(step, 6) - 1);
      if (step >= 6) {
        skippedRef.current = false;
        setSkipped(false);
      }
      // The analysis of a recording cannot run again without one: the address comes first then.
      goTo(back === 5 && !recorded ? 2 : back);
    }
  };

  const onRecorded = useCallback(
    (result: RecordedResult, pageData: unknown[]) => {
      setRecorded({ result, pageData });
      goTo(5);
    },
    [goTo],
  );
  const onSiteAnalysed = useCallback(
    (analysis: SiteAnalysis) => {
      setSummary(analysis.summary);
      setTestCases(analysis.testCases);
      const entry = analysis.testFile;
      void updateUserPreference(
        (prefs) => ({
          ...prefs,
          lastActiveFile: entry,
          openFiles: [entry],
          activeNavTab: navTabOf(entry) ?? prefs.activeNavTab,
        }),
        false,
      );
      goTo(6);
    },
    [goTo, updateUserPreference],
  );
  const onPageAnalysed = useCallback(() => goTo(4), [goTo]);

  return {
    commands,
    step,
    url,
    setUrl,
    recorded,
    summary,
    testCases,
    error,
    setErrorText,
    skipped,
    setSkipped,
    busy,
    epoch,
    skippedRef,
    live,
    goTo,
    setError,
    env,
    createFolder,
    skip,
    start,
    onErrorLink,
    onRecorded,
    onSiteAnalysed,
    onPageAnalysed,
  };
}
