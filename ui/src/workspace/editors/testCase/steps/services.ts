// What the step list needs of the project, given by its host; the defaults make a list that
// works on its own with no suggestions.
import { createContext, useContext } from "react";
import type { FileEntry } from "../../../../core/fileTypes";
import type { FileSystem } from "../../../../core/fileSystem";
import { joinPath, lastComponent } from "../../../../core/fileSystem";
import { fileTypeOfPath } from "../../../../core/fileTypes";
import { ProjectStepLookup, pagePathOfDisplayName } from "../../../../core/page";
import { type PageData, emptyPageData, isElementReferenceValid, loadPageData } from "../../../../core/stepEntry";
import type { Step } from "../../../../core/steps";

export type ReferenceKind = "element" | "custom_function" | "api" | "db_query_function" | "variable";

export interface StepListServices {
  /** Suggestions, read once when a list is made. */
  loadPageData(testType: string, currentPage?: string): Promise<PageData>;
  isElementValid(reference: string, pageFile?: string): Promise<boolean>;
  saveBreakpoints?(filePath: string, steps: readonly Step[], functionName?: string): Promise<void>;
  /** The file that defines a reference, for Ctrl/Cmd+click. */
  resolveReference?(kind: ReferenceKind, reference: string, currentPage?: string): Promise<FileEntry | undefined>;
  /** The constants file that defines a variable; the constants editor fills it. */
  constantFileOfVariable?(name: string): Promise<FileEntry | undefined>;
  trackEvent?(name: string, properties?: Record<string, unknown>): void;
}

export const defaultStepListServices: StepListServices = {
  loadPageData: async () => emptyPageData(),
  isElementValid: async () => true,
};

export const StepListServicesContext = createContext<StepListServices>(defaultStepListServices);
export const useStepListServices = () => useContext(StepListServicesContext);

const entryOf = (path: string): FileEntry => ({
  name: lastComponent(path),
  path,
  type: fileTypeOfPath(path),
});

/** Services over the project's files. */
export function projectStepListServices(
  fs: FileSystem,
  projectDir: string,
  extra: Pick<StepListServices, "saveBreakpoints" | "constantFileOfVariable" | "trackEvent"> = {},
): StepListServices {
  const lookup = new ProjectStepLookup(fs, projectDir);
  return {
    ...extra,
    loadPageData: (testType, currentPage) => loadPageData(fs, projectDir, testType, currentPage),
    isElementValid: (reference, pageFile) => isElementReferenceValid(reference, lookup, pageFile),
    async resolveReference(kind, reference, currentPage) {
      const at = reference.lastIndexOf(">");
      const owner = at < 0 ? "" : reference.slice(0, at).trim();
      if (kind === "variable") return extra.constantFileOfVariable?.(reference.replace(/^::/, ""));
      if (owner === "") return currentPage ? entryOf(currentPage) : undefined;
      let path: string;
      if (kind === "api") path = joinPath(projectDir, "api", ...owner.split(">").map((s) => s.trim())) + ".api.vqmx";
      else if (kind === "db_query_function")
        path = joinPath(projectDir, "data-store", ...reference.split(">").map((s) => s.trim())) + ".db.query.vqmx";
      else {
        const fnPath =
          joinPath(projectDir, "custom-functions", "functions", ...owner.split(">").map((s) => s.trim())) + ".fn.vqmx";
        path =
          kind === "custom_function" && (await fs.exists(fnPath))
            ? fnPath
            : await pagePathOfDisplayName(fs, owner, joinPath(projectDir, "page"));
      }
      return (await fs.exists(path)) ? entryOf(path) : undefined;
    },
  };
}
