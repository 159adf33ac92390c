// The built page names its start script before its stylesheet. The native side answers the
// page's requests one at a time, so the stylesheet, which holds back the first paint, waited
// for the whole start script; and the script's compile then often came before that paint too.
import type { Plugin } from "vite";

const STYLESHEET = /[ \t]*<link rel="stylesheet"[^>]*>\n?/g;

function stylesFirst(html: string): string {
  const links = html.match(STYLESHEET) ?? [];
  const rest = html.replace(STYLESHEET, "");
  const at = rest.search(/[ \t]*<script\b/);
  if (!links.length || at < 0) return html;
  return rest.slice(0, at) + links.map((l) => (l.endsWith("\n") ? l : l + "\n")).join("") + rest.slice(at);
}

export function stylesFirstBuild(): Plugin {
  return { name: "styles-first", enforce: "post", transformIndexHtml: { order: "post", handler: stylesFirst } };
}
