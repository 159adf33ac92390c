// Local SVG icons registered with the widget kit under their sprite names (no icon font or CDN).
import { registerIcons } from "@fluentui/react";
import type { ReactElement } from "react";

/** A 16-unit line icon drawn in the text colour, for the kit and the screens' own icon sets. */
export const lineIcon = (d: string | string[], extra?: ReactElement) => (
  <svg
    viewBox="0 0 16 16"
    width="1em"
    height="1em"
    fill="none"
    stroke="currentColor"
    strokeWidth="1.4"
    strokeLinecap="round"
    strokeLinejoin="round"
    aria-hidden="true"
  >
    {(Array.isArray(d) ? d : [d]).map((p) => (
      <path key={p} d={p} />
    ))}
    {extra}
  </svg>
);

const filled = (d: string) => (
  <svg viewBox="0 0 16 16" width="1em" height="1em" fill="currentColor" aria-hidden="true">
    <path d={d} />
  </svg>
);

/** A page with a folded corner and a short mark inside: every file kind shares the outline. */
const fileIcon = (mark: string) => lineIcon(["M4 1.8h5.2L12.5 5v9.2H4z", "M9 1.8V5h3.5", mark]);

const DOC = "M6 8.5h4.5M6 11h3";
const icons: Record<string, ReactElement> = {
  "action-run": filled("M4.5 2.6v10.8a.6.6 0 0 0 .9.5l8.3-5.4a.6.6 0 0 0 0-1L5.4 2.1a.6.6 0 0 0-.9.5z"),
  "action-stop": filled("M3.5 3.5h9v9h-9z"),
  "action-stop-new": lineIcon(["M3.5 3.5h9v9h-9z", "M6 8h4"]),
  "action-config-run": lineIcon(["M3.5 2.8v10.4L9 8z", "M12 9.5v4M10 11.5h4"]),
  "action-record": filled("M8 3a5 5 0 1 1 0 10A5 5 0 0 1 8 3z"),
  "action-refresh": lineIcon(["M13.5 8a5.5 5.5 0 1 1-1.7-4", "M12.2 1.6v2.8H9.4"]),
  "action-reset": lineIcon(["M2.5 8a5.5 5.5 0 1 0 1.7-4", "M3.8 1.6v2.8h2.8"]),
  "action-tick": lineIcon("M3 8.5l3.2 3.2L13 4.8"),
  "action-close": lineIcon(["M4 4l8 8", "M12 4l-8 8"]),
  "action-plus": lineIcon(["M8 3v10", "M3 8h10"]),
  "action-locate-element": lineIcon([
    "M8 2v2.5M8 11.5V14M2 8h2.5M11.5 8H14",
    "M8 4.5a3.5 3.5 0 1 1 0 7 3.5 3.5 0 0 1 0-7z",
  ]),
  "action-delete": lineIcon(["M3 4.5h10", "M6.5 4.5V3h3v1.5", "M4.5 4.5l.7 9h5.6l.7-9"]),
  "action-code": lineIcon(["M5.5 4.5L2 8l3.5 3.5", "M10.5 4.5L14 8l-3.5 3.5"]),
  "action-warning": lineIcon(["M8 2.2l6.2 11H1.8z", "M8 6.5v3", "M8 11.4v.1"]),
  "action-add-file": lineIcon(["M4 1.8h5.2L12.5 5v9.2H4z", "M8.2 7.5v4.5M6 9.8h4.5"]),
  "action-add-image": lineIcon(["M2 3h12v10H2z", "M2 11l3.5-3.5L9 11", "M10 5.5h.1"]),
  "action-edit": lineIcon(["M10.5 2.5l3 3-8 8H2.5v-3z", "M9 4l3 3"]),
  "action-image": lineIcon(["M2 3h12v10H2z", "M2 11l3.5-3.5L9 11l2-2 3 3", "M10.5 5.5h.1"]),
  "action-folder": lineIcon(["M1.8 4h4l1.5 1.5h6.9v7.7H1.8z"]),
  "action-join": lineIcon(["M3 3v4h10V3", "M8 7v6"]),
  "action-split": lineIcon(["M8 3v6", "M3 13V9h10v4"]),
  "action-like": lineIcon([
    "M5 7v6.5H2.5V7z",
    "M5 7l3-5c1.2 0 1.8.8 1.5 2L9 6.5h3.7c.8 0 1.4.7 1.2 1.5l-1 4.3c-.2.7-.8 1.2-1.5 1.2H5",
  ]),
  "action-dislike": lineIcon([
    "M5 9V2.5H2.5V9z",
    "M5 9l3 5c1.2 0 1.8-.8 1.5-2L9 9.5h3.7c.8 0 1.4-.7 1.2-1.5l-1-4.3c-.2-.7-.8-1.2-1.5-1.2H5",
  ]),
  "action-chat": lineIcon("M2.5 3h11v7.5H7L4 13v-2.5H2.5z"),
  "action-more": filled(
    "M3.5 6.8a1.2 1.2 0 1 1 0 2.4 1.2 1.2 0 0 1 0-2.4zM8 6.8a1.2 1.2 0 1 1 0 2.4 1.2 1.2 0 0 1 0-2.4zM12.5 6.8a1.2 1.2 0 1 1 0 2.4 1.2 1.2 0 0 1 0-2.4z",
  ),
  "action-arrow-up": lineIcon(["M8 13V3", "M4 7l4-4 4 4"]),
  "action-arrow-down": lineIcon(["M8 3v10", "M4 9l4 4 4-4"]),
  "action-chevron": lineIcon("M5 6.5l3 3 3-3"),
  "file-tc": fileIcon("M6 8.5l1.3 1.3L10 7"),
  "file-web": fileIcon("M6 9.5a2.2 2.2 0 1 0 4.4 0 2.2 2.2 0 0 0-4.4 0zM6 9.5h4.4"),
  "file-api": fileIcon("M6 11l1.2-4 1.2 4M6.4 9.8h1.6M9.8 7v4"),
  "file-page": fileIcon(DOC),
  "file-apis": fileIcon("M6 8h4.5M6 10h4.5M6 12h3"),
  "file-mobile": lineIcon(["M5 1.8h6v12.4H5z", "M7.3 12h1.4"]),
  "file-mobile-page": lineIcon(["M5 1.8h6v12.4H5z", "M6.8 5h2.4M6.8 7h2.4M7.3 12h1.4"]),
  "file-feature": fileIcon("M6 11.5V7.5h3.5l-1 1 1 1H6"),
  "file-fns": fileIcon("M9.5 7H8.6c-.6 0-.9.3-1 .9l-.6 3.6c-.1.6-.4.9-1 .9M6.5 9.2h2.8"),
  "file-manage-locator": fileIcon("M8.2 7.2v4.6M6 9.5h4.5"),
  "file-test-data": fileIcon("M6 7.5h4.5v4.5H6zM6 9.7h4.5M8.2 7.5V12"),
  "object-computer": lineIcon(["M2 3h12v8H2z", "M5.5 14h5M8 11v3"]),
  "object-cloud": lineIcon("M4.5 12.5h7.2a2.8 2.8 0 0 0 .3-5.6A4 4 0 0 0 4.3 6.2a3.2 3.2 0 0 0 .2 6.3z"),
  "object-cookie": lineIcon([
    "M13.8 8.4A5.8 5.8 0 1 1 7.6 2.2a2 2 0 0 0 2.4 2.4 2 2 0 0 0 2.4 2.4 2 2 0 0 0 1.4 1.4z",
    "M5.5 7h.1M6.5 10.5h.1M10 10h.1",
  ]),
  "object-import": lineIcon(["M8 2v8", "M5 7l3 3 3-3", "M2.5 11.5v2h11v-2"]),
  "object-sparkles": lineIcon([
    "M7 2l1.2 3.3L11.5 6.5 8.2 7.7 7 11 5.8 7.7 2.5 6.5l3.3-1.2z",
    "M12 10l.6 1.4L14 12l-1.4.6L12 14l-.6-1.4L10 12l1.4-.6z",
  ]),
  "object-disable-canvas-mode": lineIcon(["M2 3h12v10H2z", "M2 3l12 10"]),
  "object-canvas-mode": lineIcon(["M2 3h12v10H2z", "M5 6h2v2H5zM9 8h2v2H9z"]),
  "object-attachment": lineIcon(
    "M12.5 7.5l-5 5a3 3 0 0 1-4.2-4.2l5.5-5.5a2 2 0 0 1 2.8 2.8L6.3 10.9a1 1 0 0 1-1.4-1.4l4.6-4.6",
  ),
  "object-scope": lineIcon([
    "M8 2.5a5.5 5.5 0 1 1 0 11 5.5 5.5 0 0 1 0-11z",
    "M8 5.5a2.5 2.5 0 1 1 0 5 2.5 2.5 0 0 1 0-5z",
  ]),
  "object-question": lineIcon([
    "M8 1.8a6.2 6.2 0 1 1 0 12.4A6.2 6.2 0 0 1 8 1.8z",
    "M6.2 6.3a1.9 1.9 0 1 1 2.6 1.8c-.5.2-.8.6-.8 1.1v.5",
    "M8 11.4v.1",
  ]),
  "nav-buddy": lineIcon(["M8 2.5a2.5 2.5 0 1 1 0 5 2.5 2.5 0 0 1 0-5z", "M3 13.5a5 5 0 0 1 10 0"]),
  "nav-white-board": lineIcon(["M2 2.5h12v8.5H2z", "M5 14l3-3 3 3"]),
  "ai-chatbot": lineIcon(["M3 5h10v7H3z", "M8 2.5V5", "M6 8h.1M10 8h.1", "M6.5 10h3"]),
  "brand-windows": filled("M2 3.5l5-.7v4.7H2zM8 2.7l6-.9v5.7H8zM2 8.5h5v4.7l-5-.7zM8 8.5h6v5.7l-6-.9z"),
  "brand-apple": filled(
    "M11.2 8.5c0-1.4 1.1-2 1.2-2.1-.7-1-1.7-1.1-2-1.1-.9-.1-1.7.5-2.1.5-.4 0-1.1-.5-1.8-.5-.9 0-1.8.6-2.3 1.4-1 1.7-.3 4.3.7 5.7.5.7 1 1.5 1.8 1.4.7 0 1-.5 1.8-.5s1.1.5 1.8.4c.8 0 1.2-.7 1.7-1.4.5-.8.7-1.6.8-1.6 0 0-1.6-.6-1.6-2.2zM9.8 4.3c.4-.5.7-1.1.6-1.8-.6 0-1.3.4-1.7.9-.4.4-.7 1.1-.6 1.7.7.1 1.3-.3 1.7-.8z",
  ),
  "brand-ios": filled(
    "M11.2 8.5c0-1.4 1.1-2 1.2-2.1-.7-1-1.7-1.1-2-1.1-.9-.1-1.7.5-2.1.5-.4 0-1.1-.5-1.8-.5-.9 0-1.8.6-2.3 1.4-1 1.7-.3 4.3.7 5.7.5.7 1 1.5 1.8 1.4.7 0 1-.5 1.8-.5s1.1.5 1.8.4c.8 0 1.2-.7 1.7-1.4.5-.8.7-1.6.8-1.6 0 0-1.6-.6-1.6-2.2zM9.8 4.3c.4-.5.7-1.1.6-1.8-.6 0-1.3.4-1.7.9-.4.4-.7 1.1-.6 1.7.7.1 1.3-.3 1.7-.8z",
  ),
  "brand-android": lineIcon(["M4 7h8v5H4z", "M4 7a4 4 0 0 1 8 0", "M5 3l1 1.5M11 3l-1 1.5", "M6.5 5.5h.1M9.5 5.5h.1"]),
  "brand-figma": lineIcon([
    "M6 2h4a2 2 0 0 1 0 4H6a2 2 0 0 1 0-4z",
    "M6 6h2v4H6a2 2 0 0 1 0-4z",
    "M10 6a2 2 0 1 1 0 4 2 2 0 0 1 0-4z",
    "M6 10h2v2a2 2 0 1 1-2-2z",
  ]),
  "brand-jira": lineIcon(["M8 2l6 6-6 6-6-6z", "M8 5.5L10.5 8 8 10.5 5.5 8z"]),
  "brand-browserstack": lineIcon(["M8 2a6 6 0 1 1 0 12A6 6 0 0 1 8 2z", "M8 5a3 3 0 1 1 0 6 3 3 0 0 1 0-6z"]),
  "brand-pcloudy": lineIcon("M4.5 12.5h7.2a2.8 2.8 0 0 0 .3-5.6A4 4 0 0 0 4.3 6.2a3.2 3.2 0 0 0 .2 6.3z"),
  "brand-github": lineIcon([
    "M6 13.5c-3 .8-3-1.5-4-1.8",
    "M10 14v-2.2c0-.6-.1-1-.5-1.4 1.8-.2 3.5-.8 3.5-3.7 0-.8-.3-1.5-.8-2.1.1-.5.1-1.2-.1-1.9 0 0-.6-.2-2.1.8a7 7 0 0 0-3.8 0C4.7 2.7 4 2.9 4 2.9c-.2.7-.2 1.4-.1 1.9-.5.6-.8 1.3-.8 2.1 0 2.9 1.7 3.5 3.5 3.7-.4.4-.5.8-.5 1.4V14",
  ]),
  "brand-gitlab": lineIcon("M8 14L2 9.3l1.3-6 1.8 4.2h5.8l1.8-4.2 1.3 6z"),
  "type-number": lineIcon(["M5.5 2.5l-1 11M11.5 2.5l-1 11", "M2.5 6h11M2 10h11"]),
  "type-text": lineIcon(["M3 3.5h10", "M8 3.5v9"]),
  "type-boolean": lineIcon(["M1.5 5h13v6h-13z", "M11 8a1.8 1.8 0 1 1-3.6 0 1.8 1.8 0 0 1 3.6 0z"]),
  "type-url": lineIcon([
    "M7 9a2.5 2.5 0 0 0 3.5 0l2-2a2.5 2.5 0 0 0-3.5-3.5l-.7.7",
    "M9 7a2.5 2.5 0 0 0-3.5 0l-2 2A2.5 2.5 0 0 0 7 12.5l.7-.7",
  ]),
  "logo-kestrion": lineIcon(["M2 12.5L8 3l6 9.5", "M5 8.5h6", "M8 3v10"]),
  // Names the widget kit's own components ask for.
  ChevronDown: lineIcon("M4 6l4 4 4-4"),
  ChevronRight: lineIcon("M6 4l4 4-4 4"),
  ChevronUp: lineIcon("M4 10l4-4 4 4"),
  ChevronLeft: lineIcon("M10 4L6 8l4 4"),
  ChevronRightMed: lineIcon("M6 4l4 4-4 4"),
  ChevronDownMed: lineIcon("M4 6l4 4 4-4"),
  CheckMark: lineIcon("M3 8.5l3.2 3.2L13 4.8"),
  Cancel: lineIcon(["M4 4l8 8", "M12 4l-8 8"]),
  Clear: lineIcon(["M4.5 4.5l7 7", "M11.5 4.5l-7 7"]),
  Search: lineIcon(["M7 2.5a4.5 4.5 0 1 1 0 9 4.5 4.5 0 0 1 0-9z", "M10.3 10.3l3.4 3.4"]),
  Info: lineIcon(["M8 1.8a6.2 6.2 0 1 1 0 12.4A6.2 6.2 0 0 1 8 1.8z", "M8 7.2v4", "M8 4.9v.1"]),
  Warning: lineIcon(["M8 2.2l6.2 11H1.8z", "M8 6.5v3", "M8 11.4v.1"]),
  ErrorBadge: lineIcon(["M8 1.8a6.2 6.2 0 1 1 0 12.4A6.2 6.2 0 0 1 8 1.8z", "M5.8 5.8l4.4 4.4M10.2 5.8l-4.4 4.4"]),
  Blocked2: lineIcon(["M8 1.8a6.2 6.2 0 1 1 0 12.4A6.2 6.2 0 0 1 8 1.8z", "M3.6 12.4l8.8-8.8"]),
  Completed: lineIcon(["M8 1.8a6.2 6.2 0 1 1 0 12.4A6.2 6.2 0 0 1 8 1.8z", "M5.2 8.2l1.9 1.9 3.8-3.8"]),
  Refresh: lineIcon(["M13.5 8a5.5 5.5 0 1 1-1.7-4", "M12.2 1.6v2.8H9.4"]),
  More: filled("M3 7h2v2H3zM7 7h2v2H7zM11 7h2v2h-2z"),
  Sunny: lineIcon([
    "M8 5a3 3 0 1 1 0 6 3 3 0 0 1 0-6z",
    "M8 1v1.5M8 13.5V15M1 8h1.5M13.5 8H15M3 3l1 1M12 12l1 1M3 13l1-1M12 4l1-1",
  ]),
  ClearNight: lineIcon("M13 10A6 6 0 0 1 6 3a5.5 5.5 0 1 0 7 7z"),
  FolderOpen: lineIcon(["M1.8 4h4l1.5 1.5h6.9v7.7H1.8z"]),
  Add: lineIcon(["M8 3v10", "M3 8h10"]),
  SignOut: lineIcon(["M6 2.5H3v11h3", "M10 5l3 3-3 3", "M13 8H6"]),
};

let registered = false;

export const KIT_ICON_NAMES = Object.keys(icons);

/** Registers every icon of the kit once. */
export function registerKitIcons(): void {
  if (registered) return;
  registered = true;
  registerIcons({ icons });
}
