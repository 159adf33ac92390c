// Icons of file kinds and navigation items that the kit's own set lacks.
import { registerIcons } from "@fluentui/react";
import type { ReactElement } from "react";
import { lineIcon } from "./icons";

const file = (mark: string) => lineIcon(["M4 1.8h5.2L12.5 5v9.2H4z", "M9 1.8V5h3.5", mark]);
const FOLDER = "M1.8 3.5h4.2l1.5 1.5h6.7v8.5H1.8z";

const icons: Record<string, ReactElement> = {
  "file-folder": lineIcon([FOLDER]),
  "file-folder-open": lineIcon(["M1.8 3.5h4.2l1.5 1.5h5.2v2", "M1.8 13.5l2-6.5h10.4l-2 6.5z", "M1.8 3.5v10"]),
  "file-suite": file("M6 7.5h4.5M6 9.7h4.5M6 12h4.5"),
  "file-run-profile": file("M6.5 7.5v4.5l3.5-2.2z"),
  "file-test-data-group": file("M6 7.5h2v2H6zM8.5 10h2v2h-2z"),
  "file-database": lineIcon([
    "M3 4c0-1.1 2.2-2 5-2s5 .9 5 2-2.2 2-5 2-5-.9-5-2z",
    "M3 4v8c0 1.1 2.2 2 5 2s5-.9 5-2V4",
    "M3 8c0 1.1 2.2 2 5 2s5-.9 5-2",
  ]),
  "file-csv": file("M6 8h4.5v4H6zM6 10h4.5M8.2 8v4"),
  "file-secrets": lineIcon(["M4 7h8v6.5H4z", "M5.8 7V5a2.2 2.2 0 0 1 4.4 0v2", "M8 9.5v1.5"]),
  "file-auth": lineIcon(["M8 1.8l5 2v4c0 3-2.2 5.2-5 6.4-2.8-1.2-5-3.4-5-6.4v-4z", "M6 8l1.5 1.5L10.5 6.5"]),
  "file-hook": lineIcon(["M10 2v6.5a3 3 0 0 1-6 0V7", "M4 7l-1.5 1.5M4 7l1.5 1.5"]),
  "file-image": lineIcon(["M2 3h12v10H2z", "M2 11l3.5-3.5L9 11l2-2 3 3", "M10.5 5.5h.1"]),
  "file-default": file(""),
  "brand-excel": lineIcon(["M2.5 2.5h11v11h-11z", "M5.5 5.5l5 5M10.5 5.5l-5 5"]),
  "object-apps": lineIcon(["M2.5 2.5h4.5v4.5H2.5zM9 2.5h4.5v4.5H9zM2.5 9h4.5v4.5H2.5zM9 9h4.5v4.5H9z"]),
  "object-device-cloud": lineIcon([
    "M4.5 9.5h7a2.5 2.5 0 0 0 .3-5A3.6 3.6 0 0 0 4.4 4a2.8 2.8 0 0 0 .1 5.5z",
    "M6 11.5h4v3H6z",
  ]),
  "action-hash": lineIcon(["M5.5 2.5l-1 11M11.5 2.5l-1 11", "M2.5 6h11M2 10h11"]),
  "type-commons": lineIcon([
    "M5.5 2.5c-1.5 0-2 .7-2 2v1.5c0 1-.5 2-1.5 2 1 0 1.5 1 1.5 2v1.5c0 1.3.5 2 2 2",
    "M10.5 2.5c1.5 0 2 .7 2 2v1.5c0 1 .5 2 1.5 2-1 0-1.5 1-1.5 2v1.5c0 1.3-.5 2-2 2",
  ]),
  "nav-test-case": file("M6 9.5l1.3 1.3L10 8"),
  "nav-page": lineIcon(["M2.5 2.5h11v11h-11z", "M2.5 5.5h11", "M5 8h6M5 10.5h4"]),
  "nav-test-profile": lineIcon(["M2.5 4h11M2.5 8h11M2.5 12h11", "M5 2.5v3M10 6.5v3M7 10.5v3"]),
  "nav-test-data": lineIcon(["M2.5 3h11v10h-11z", "M2.5 6.5h11M2.5 9.8h11M6.5 3v10"]),
  "nav-git": lineIcon([
    "M5 2.5v8",
    "M5 13.5a1.5 1.5 0 1 0 0-3 1.5 1.5 0 0 0 0 3z",
    "M11 6.5a1.5 1.5 0 1 0 0-3 1.5 1.5 0 0 0 0 3z",
    "M11 6.5c0 3-6 2-6 4",
  ]),
  "nav-diff": lineIcon(["M4.5 2v7M1.5 5.5h6", "M9 12.5h5.5", "M3 14l10-12"]),
  "nav-project-pref": lineIcon(["M2.5 4h6M11.5 4h2M2.5 8h2M7.5 8h6M2.5 12h6M11.5 12h2", "M10 2.5v3M6 6.5v3M10 10.5v3"]),
  "nav-settings": lineIcon([
    "M8 5.5a2.5 2.5 0 1 1 0 5 2.5 2.5 0 0 1 0-5z",
    "M8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4",
  ]),
  "nav-user": lineIcon(["M8 2.5a2.8 2.8 0 1 1 0 5.6 2.8 2.8 0 0 1 0-5.6z", "M2.8 14a5.2 5.2 0 0 1 10.4 0"]),
  "nav-collapse": lineIcon(["M10 4L6 8l4 4", "M3 2.5v11"]),
  "action-more": lineIcon(["M3.5 8h.1M8 8h.1M12.5 8h.1"]),
};

let registered = false;
export const FILE_ICON_NAMES = Object.keys(icons);

export function registerFileIcons(): void {
  if (registered) return;
  registered = true;
  registerIcons({ icons });
}
