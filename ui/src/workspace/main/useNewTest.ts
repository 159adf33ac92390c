// The start panel's new web test: its typed fields, and the start that writes the test and opens
// the recorder (or, in agent mode, runs the typed steps).
import { useContext, useState } from "react";
import { joinPath, lastComponent } from "../../core/fileSystem";
import { type FileEntry, FileType } from "../../core/fileTypes";
import { validateFileName } from "../../core/names";
import type { ProjectConfig } from "../../core/project";
import { type TestCase, saveTestCase } from "../../core/testCase";
import { validateUrl } from "../../kit";
import {
  FileOpenContext,
  FileTreeVersionContext,
  ProjectFsContext,
  RecorderContext,
  UserPreferenceContext,
} from "../contexts";
import { analytics, slots } from "../slots";

export function useNewTest(project: ProjectConfig) {
  const pfs = useContext(ProjectFsContext);
  const { onFileOpen } = useContext(FileOpenContext);
  const { setFileTreeVersion } = useContext(FileTreeVersionContext);
  const { userPreference } = useContext(UserPreferenceContext);
  const recorder = useContext(RecorderContext);
  const [testName, setTestName] = useState("MyTest");
  const [url, setUrl] = useState("");
  const [urlError, setUrlError] = useState("");
  const [steps, setSteps] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const agent = project.mode === "agent";

  const start = async () => {
    const invalid = validateUrl(url);
    if (invalid !== undefined) return setUrlError(invalid || "Invalid URL");
    if (!pfs) return;
    setBusy(true);
    setError("");
    const name = testName.trim() || "MyTest";
    // The name becomes a path: it must be a plain file name.
    const valid = validateFileName(name);
    if (!valid.valid) return setError(`Test Case Name ${valid.error}`);
    const entry: FileEntry = {
      name: `${name}.web.tc.vqmx`,
      path: joinPath(project.path, "test", `${name}.web.tc.vqmx`),
      type: FileType.WEB_TEST_CASE,
    };
    const tc: TestCase = {
      type: "web",
      metaData: {},
      detailedSteps: agent
        ? [
            { action: `Navigate to ${url}` },
            ...steps
              .split("\n")
              .map((s) => s.trim())
              .filter((s) => s !== "")
              .map((action) => ({ action })),
          ]
        : [],
      steps: [],
    };
    const saved = await saveTestCase(pfs, tc, entry, true, false);
    if (!saved.success) {
      setBusy(false);
      return setError("error" in saved && typeof saved.error === "string" ? saved.error : "Error adding file");
    }
    const file: FileEntry = { ...entry, path: saved.path, name: lastComponent(saved.path) };
    setFileTreeVersion((v) => v + 1);
    const environment = userPreference.environment ?? "default";
    setTimeout(() => {
      onFileOpen(file);
      setTimeout(() => {
        if (agent) void slots.runAgentTest({ file, url, environment: userPreference.environment ?? "" });
        else {
          recorder.setRecorderType("steps");
          recorder.setSource({ test: file });
          analytics.trackEvent("record_steps_clicked", { testType: "web", source: "Landing page" });
          analytics.trackPage("WebRecorder");
          void slots.startWebRecording({ file, url, environment });
        }
        setBusy(false);
      }, 100);
    }, 200);
  };

  const typeUrl = (v: string) => {
    setUrl(v);
    setUrlError("");
  };

  return { testName, setTestName, url, typeUrl, urlError, steps, setSteps, busy, error, start };
}
