// What the page editor's parts share: the open page, its project files and the usage search.
import { createContext, useContext } from "react";
import type { FileEntry } from "../../../core/fileTypes";
import { joinPath } from "../../../core/fileSystem";
import { type PageFiles, elementDisplayName } from "../../../core/page";
import type { ProjectFs } from "../../../core/projectFs";
import type { Result } from "../../../core/result";
import { type Usages, findUsages } from "../../../core/usages";

export interface PageEditorServices {
  file: FileEntry;
  testType: string;
  files: PageFiles;
  projectDir: string;
  allowedOs: string[];
  findElementUsages: (name: string) => Promise<Result<Usages>>;
  displayNameOf: (name: string) => string;
}

export function pageEditorServices(
  pfs: ProjectFs,
  projectDir: string,
  file: FileEntry,
  testType: string,
  allowedOs: string[],
): PageEditorServices {
  const files: PageFiles = { pfs, projectDir };
  const pageDir = joinPath(projectDir, "page");
  return {
    file,
    testType,
    files,
    projectDir,
    allowedOs,
    findElementUsages: (name) =>
      findUsages(pfs.fs, pfs.env.commands, projectDir, { kind: "element", filePath: file.path, name }),
    displayNameOf: (name) => elementDisplayName({ name }, file.path, pageDir),
  };
}

export const PageEditorContext = createContext<PageEditorServices | undefined>(undefined);
export const usePageEditor = () => useContext(PageEditorContext);

/** The usage files split as the dialogs show them: tests (and other files) and the page's own functions. */
export function splitUsages(usages: Usages, ownPath: string) {
  const own = usages.files.find((f) => f.path === ownPath);
  return { others: usages.files.filter((f) => f.path !== ownPath), own };
}
