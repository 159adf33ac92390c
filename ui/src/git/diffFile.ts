// The file a git diff tab shows: a path in the repository, with its kind when the kind is known.
import type { FileType } from "../core/fileTypes";

export interface GitDiffFile {
  path: string;
  name?: string;
  relativePath?: string;
  fileFormat?: FileType;
  [member: string]: unknown;
}
