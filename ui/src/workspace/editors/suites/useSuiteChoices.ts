// What a suite's filters offer: the project's features, test folders, tests and hooks of the
// suite's type, and the mobile systems it allows.
import { useEffect, useState } from "react";
import { listOptionalHooks } from "../../../core/customFunctions";
import type { ProjectFs } from "../../../core/projectFs";
import { allowedMobileOs, featureNames, testFolderNames, testNamesOfType } from "./services";

export function useSuiteChoices(pfs: ProjectFs | undefined, projectPath: string, testType: string) {
  const [features, setFeatures] = useState<string[]>([]);
  const [folders, setFolders] = useState<string[]>([]);
  const [tests, setTests] = useState<string[]>([]);
  const [hooks, setHooks] = useState<string[]>([]);
  const [mobileOs, setMobileOs] = useState<string[]>(["android", "ios"]);

  useEffect(() => {
    if (!pfs) return;
    void featureNames(pfs, projectPath).then(setFeatures);
    void testFolderNames(pfs, projectPath).then(setFolders);
    void allowedMobileOs(pfs, projectPath).then(setMobileOs);
  }, [pfs, projectPath]);
  useEffect(() => {
    if (!pfs) return;
    void testNamesOfType(pfs, projectPath, testType).then(setTests);
    void listOptionalHooks(pfs.fs, projectPath, testType).then(setHooks, () => setHooks([]));
  }, [pfs, projectPath, testType]);

  return { features, folders, tests, hooks, mobileOs };
}
