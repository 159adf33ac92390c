// The kinds of file failure the native side names beside its error text. Recovery decides on
// the kind; the text is for people and may change.

export const FileErrorKind = {
  NOT_FOUND: "not_found",
  PERMISSION: "permission",
  /** In use by another process (EBUSY, ETXTBSY). */
  BUSY: "busy",
  EXISTS: "exists",
  NOT_A_DIRECTORY: "not_a_directory",
  NO_SPACE: "no_space",
} as const;
export type FileErrorKind = (typeof FileErrorKind)[keyof typeof FileErrorKind];

const KINDS: readonly string[] = Object.values(FileErrorKind);

/** A failure with its kind; it reads as its text alone (`String(e)`, `e.message`), as before. */
export class FileError extends Error {
  constructor(
    message: string,
    readonly kind: FileErrorKind,
  ) {
    super(message);
    this.name = "FileError";
  }

  override toString(): string {
    return this.message;
  }
}

/** The rejection value of a native reply: its text with the kind when it names a known one. */
export function withKind(error: unknown, kind: unknown): unknown {
  return typeof error === "string" && typeof kind === "string" && KINDS.includes(kind)
    ? new FileError(error, kind as FileErrorKind)
    : error;
}

export function fileErrorKindOf(error: unknown): FileErrorKind | undefined {
  return error instanceof FileError ? error.kind : undefined;
}
