import type { AttachmentTileProps } from "./types";

export function AttachmentTile(_props: AttachmentTileProps) {
  return null;
}
