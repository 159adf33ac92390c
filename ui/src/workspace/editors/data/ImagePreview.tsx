// An image at 90 % width and 80 % of the window height, scaled to fit: an address as it is,
// a local file through the app's local-file scheme.
import type { CSSProperties } from "react";
import { convertFileSrc } from "../../../platform/convertFileSrc";

export const imageSourceOf = (file: string): string => (file.startsWith("http") ? file : convertFileSrc(file));

export function ImagePreview({ file, style }: { file: string; style?: CSSProperties }) {
  return (
    <img
      src={imageSourceOf(file)}
      alt=""
      data-testid="image-preview"
      style={{ width: "90%", maxHeight: "80vh", objectFit: "contain", display: "block", margin: "0 auto", ...style }}
    />
  );
}
