// The git screens' icons (local SVG). Shared names the workspace may register too are only
// registered here when still missing.
import { getIcon, registerIcons } from "@fluentui/react";
import type { ReactElement } from "react";
import { lineIcon } from "../kit/icons";

const dot = (cx: number, cy: number) => <circle cx={cx} cy={cy} r="1.8" />;

const own: Record<string, ReactElement> = {
  "git-branch": lineIcon(
    ["M5 4.2v7.6", "M11 6.2c0 3-6 2.5-6 5.6"],
    <>
      {dot(5, 3)}
      {dot(5, 13)}
      {dot(11, 5)}
    </>,
  ),
  "git-history": lineIcon(["M2.5 8a5.5 5.5 0 1 0 1.6-3.9", "M2.3 2.6v2.6h2.6", "M8 5v3.2l2.2 1.4"]),
  "git-pr": lineIcon(
    ["M4.5 4.8v6.4", "M11.5 11.2V6.5a2 2 0 0 0-2-2H7", "M8.5 3 7 4.5 8.5 6"],
    <>
      {dot(4.5, 3)}
      {dot(4.5, 13)}
      {dot(11.5, 13)}
    </>,
  ),
  "git-stage": lineIcon(["M8 3v10", "M3 8h10"]),
  "git-unstage": lineIcon(["M3 8h10"]),
  "git-discard": lineIcon(["M3.5 6.5h6a3.5 3.5 0 0 1 0 7H6", "M6 3.5 3 6.5l3 3"]),
  "git-commit": lineIcon(["M1.5 8h3.7", "M10.8 8h3.7"], <circle cx="8" cy="8" r="2.8" />),
  "git-push": lineIcon(["M8 13V3.5", "M4.5 7 8 3.5 11.5 7"]),
  "git-pull": lineIcon(["M8 3v9.5", "M4.5 9 8 12.5 11.5 9"]),
  "git-file-added": lineIcon(["M4 1.8h5.2L12.5 5v9.2H4z", "M8.2 7.2v4.4M6 9.4h4.4"]),
  "git-file-removed": lineIcon(["M4 1.8h5.2L12.5 5v9.2H4z", "M6 9.4h4.4"]),
  "git-file-modified": lineIcon(["M4 1.8h5.2L12.5 5v9.2H4z"], <circle cx="8.2" cy="9.4" r="1.5" fill="currentColor" />),
  "git-chevron-right": lineIcon(["M6 3.5 10.5 8 6 12.5"]),
  "git-chevron-down": lineIcon(["M3.5 6 8 10.5 12.5 6"]),
  "git-close": lineIcon(["M4 4l8 8M12 4l-8 8"]),
};

const shared: Record<string, ReactElement> = {
  "nav-git": lineIcon(
    ["M5 4.2v7.6", "M11 6.2c0 3-6 2.5-6 5.6"],
    <>
      {dot(5, 3)}
      {dot(5, 13)}
      {dot(11, 5)}
    </>,
  ),
  "nav-diff": lineIcon(["M5 2.5v6M2 5.5h6", "M8 12.5h6", "M10.5 2 5.5 14"]),
  "file-default": lineIcon(["M4 1.8h5.2L12.5 5v9.2H4z", "M9 1.8V5h3.5"]),
  "file-folder": lineIcon(["M1.8 3.5h4.3l1.5 1.5h6.6v8H1.8z"]),
};

let done = false;

export function registerGitIcons(): void {
  if (done) return;
  done = true;
  const missing = Object.fromEntries(Object.entries(shared).filter(([name]) => !getIcon(name)));
  registerIcons({ icons: { ...own, ...missing } });
}
