// Reads both sides of a file with its kind's reader and compares them; kinds without a reader, and
// changed-file views of sides that do not read, fall back to text chunks.
import { useEffect, useState } from "react";
import type { FileType } from "../../core/fileTypes";
import { type MergeNode, buildMergeTree, diffChunks } from "../../core/gitMerge";
import { type MergeReadContext, type MergeView, mergeKindOf } from "../../core/mergeKinds";
import { ProjectStepLookup } from "../../core/page";
import { ShellFileSystem } from "../../platform/projectFsAdapter";

export interface MergeState {
  tree: MergeNode;
  view: MergeView | "text";
  /** The resolved record in the file's format. */
  write: (value: unknown) => string;
}

export type MergeLoad = { state: "loading" } | { state: "unreadable" } | ({ state: "ready" } & MergeState);

export async function buildMergeState(
  type: FileType,
  path: string,
  projectDir: string,
  lhs: string,
  rhs: string,
): Promise<MergeState | undefined> {
  const kind = mergeKindOf(type);
  if (!kind) return { tree: { kind: "text", chunks: diffChunks(lhs, rhs) }, view: "text", write: (v) => String(v ?? "") };
  const ctx: MergeReadContext = { path, type, lookup: projectDir ? new ProjectStepLookup(new ShellFileSystem(), projectDir) : undefined };
  try {
    const [a, b] = await Promise.all([kind.read(lhs, ctx), kind.read(rhs, ctx)]);
    return { tree: buildMergeTree(a, b, kind.rules), view: kind.view, write: (v) => kind.write(v, ctx) };
  } catch {
    return undefined;
  }
}

export function useMergeTree(
  type: FileType,
  path: string,
  projectDir: string,
  sides: { lhs: string; rhs: string } | undefined,
): MergeLoad {
  const [load, setLoad] = useState<MergeLoad>({ state: "loading" });
  useEffect(() => {
    let live = true;
    setLoad({ state: "loading" });
    if (!sides) return;
    void buildMergeState(type, path, projectDir, sides.lhs, sides.rhs).then((m) => {
      if (live) setLoad(m ? { state: "ready", ...m } : { state: "unreadable" });
    });
    return () => {
      live = false;
    };
  }, [type, path, projectDir, sides]);
  return load;
}
