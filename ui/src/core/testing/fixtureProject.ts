import { commandsOver } from "../commands";
import { MemoryFileSystem } from "../memoryFileSystem";
import { ProjectFs } from "../projectFs";

export const PROJECT = "/work/proj";
export const APP_DATA = "/data/app.kestrion";

export const LOGIN_PAGE = [
  ">>summary: Login page",
  "",
  "==user;CSS;#user;Input;[];[];[];;==",
  "==password;CSS;#pass;Input;[];[];[];;==",
  "==row;XPATH;//tr[${n}];;[];[];[];;==",
  "",
  "",
  "^^login(name:text, pass:text)",
  "\t--Input value-- ::name:: --in-- {{user}} ",
  "\t--Input value-- ::pass:: --in-- {{password}} ",
  "",
  "^^",
  "",
  "^^getToken() -> text",
  "\t::value = --Get attribute value-- [[token]] --from-- {{user}} ",
  "\t--return-- ::value:: ",
  "",
  "^^",
  "",
].join("\n");

export const AUTH_API = ["", "", "^^getUser(id:number) -> http_message", "\t--Open URL-- [[x]] ", "", "^^", ""].join(
  "\n",
);
export const UTILS_FN = ["", "", "^^Common::add(n:number) -> number", "\t--Print log-- ::n:: ", "", "^^", ""].join(
  "\n",
);

export function fixtureProject(extra: Record<string, string> = {}) {
  const fs = new MemoryFileSystem({
    [`${PROJECT}/qzp.json`]: JSON.stringify({ id: "p1" }, null, 4),
    [`${PROJECT}/page/Login.page.vqmx`]: LOGIN_PAGE,
    [`${PROJECT}/page/Shop/Cart.mpage.vqmx`]: ">>summary: \n\n==buy;id;buy;Button;[];[];[];;==\n",
    [`${PROJECT}/api/Auth.api.vqmx`]: AUTH_API,
    [`${PROJECT}/data-store/users.db.query.vqmx`]: JSON.stringify({
      query: "select 1",
      params: [{ name: "id", type: "number" }],
    }),
    [`${PROJECT}/custom-functions/functions/utils.fn.vqmx`]: UTILS_FN,
    ...extra,
  });
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const pfs = new ProjectFs({
    fs,
    appDataDir: APP_DATA,
    commands: commandsOver(async (cmd, args) => {
      calls.push({ cmd, args });
      if (cmd === "search_text_in_files") {
        const base = String(args.basePath);
        const exts = args.fileExtensions as string[];
        return [...fs.files.keys()].filter((p) => p.startsWith(base + "/") && exts.some((e) => p.endsWith(e))).sort();
      }
      if (cmd === "get_file_tree")
        return { name: "", path: String(args.dirPath), key: "", links: [], isExpanded: false };
      return null;
    }),
  });
  return { fs, pfs, calls };
}
