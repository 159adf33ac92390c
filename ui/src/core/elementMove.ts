// Moving an element to another page: the destination is written first, then the references and
// the snapshot entries; the caller removes the element from its source only when all succeeded.
import { moveElementSnapshots } from "./autoheal";
import { joinPath } from "./fileSystem";
import type { FileEntry } from "./fileTypes";
import { type PageElement, type PageFiles, addPageElement, elementDisplayName, readPageFile } from "./page";
import { moveClash, moveCopyName } from "./pageElements";
import { renameReferences } from "./references";
import type { UsageFile } from "./usages";

export type MoveMode = "move" | "copy" | "merge";

export interface MoveRequest {
  sourcePath: string;
  element: PageElement;
  destination: FileEntry;
  mode: MoveMode;
  /** The files other than the source page that use the element (from the usage search). */
  usages: readonly UsageFile[];
}

export interface MoveOutcome {
  success: boolean;
  /** The element's name in the destination. */
  name: string;
  failedPaths: string[];
}

export async function moveElement(files: PageFiles, req: MoveRequest): Promise<MoveOutcome> {
  const { element, destination } = req;
  const read = await readPageFile(files, destination);
  if (!read.success) return { success: false, name: element.name, failedPaths: [destination.path] };
  const dest = read.data.elements;
  let name = element.name;
  if (req.mode === "copy") name = moveCopyName(element.name, dest);
  if (req.mode === "merge") {
    // The references go to the element already there: the one of the same name, else the one that matches.
    const clash = moveClash(element, dest);
    const existing =
      clash === "name"
        ? dest.find((d) => d.name === element.name)
        : dest.find(
            (d) => (d.locator ?? "").trim() === (element.locator ?? "").trim() && d.locatorType === element.locatorType,
          );
    if (existing) name = existing.name;
  } else {
    const moved: PageElement = { ...structuredClone(element), name };
    if (moved.secondary) moved.secondary.name = name;
    const added = await addPageElement(files, destination, moved);
    if (!added.success) return { success: false, name, failedPaths: [added.path || destination.path] };
  }

  const failedPaths: string[] = [];
  const pageDir = joinPath(files.projectDir, "page");
  const oldRef = elementDisplayName(element, req.sourcePath, pageDir);
  const newRef = elementDisplayName({ ...element, name }, destination.path, pageDir);
  if (oldRef !== newRef) {
    // All or none: a failure puts the written files back, so the references still name the source.
    const renamed = await renameReferences(files.pfs, files.projectDir, req.usages, {
      scope: "page",
      from: oldRef,
      to: newRef,
      prefix: false,
    });
    if (!renamed.success) return { success: false, name, failedPaths: renamed.paths };
  }
  const snaps = await moveElementSnapshots(
    files.pfs,
    { pagePath: req.sourcePath, name: element.name },
    { pagePath: destination.path, name },
  );
  if (!snaps.success) failedPaths.push(snaps.path);
  return { success: failedPaths.length === 0, name, failedPaths };
}
