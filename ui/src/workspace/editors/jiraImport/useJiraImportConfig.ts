// A Jira import configuration as read from its file, with its changes written one after another.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  type JiraHttp,
  type JiraImportConfig,
  parseJiraImportConfig,
  sameJiraConfig,
  serializeJiraImportConfig,
} from "../../../core/jira";
import { commands } from "../../../platform/commands";
import { fetchText } from "../../../platform/http";
import { appStores } from "../../services";

export const http: JiraHttp = async (url, headers) => {
  const r = await fetchText(url, { method: "GET", headers });
  let data: unknown = r.data;
  if (r.status === 200) data = JSON.parse(r.data);
  return { status: r.status, data };
};
// The config reader and writer take rejecting functions: a failure ends the read or write.
const secretCall = (name: "decrypt_secret" | "encrypt_secret") => async (secret: string) => {
  const r = await commands.call(name, { secret });
  if (!r.success) throw new Error(r.error);
  return r.data;
};
const decrypt = secretCall("decrypt_secret");
const encrypt = secretCall("encrypt_secret");
export const siteOf = (c: JiraImportConfig) => ({ endpoint: c.endpoint, email: c.email, apiToken: c.api_token });

type Load = { kind: "loading" } | { kind: "error"; error: string } | { kind: "ready" };

export function useJiraImportConfig(filePath: string) {
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const [config, setConfig] = useState<JiraImportConfig | undefined>(undefined);
  const stored = useRef<JiraImportConfig | undefined>(undefined);
  const writes = useRef<Promise<unknown>>(Promise.resolve());
  const [writeError, setWriteError] = useState("");

  useEffect(() => {
    let live = true;
    (async () => {
      const { pfs } = await appStores();
      const read = await pfs.readKindText(filePath, true);
      const parsed = read.success ? await parseJiraImportConfig(read.data, decrypt) : read;
      if (!live) return;
      if (!parsed.success) {
        setLoad({ kind: "error", error: parsed.error });
        return;
      }
      stored.current = parsed.data;
      setConfig(parsed.data);
      setLoad({ kind: "ready" });
    })().catch((e) => live && setLoad({ kind: "error", error: String(e) }));
    return () => {
      live = false;
    };
  }, [filePath]);

  // Shown at once and written one after another; a failed write puts the stored value back.
  const shown = useRef<JiraImportConfig | undefined>(undefined);
  shown.current = config;
  const update = useCallback(
    (change: Partial<JiraImportConfig>) => {
      if (!shown.current) return;
      const next = { ...shown.current, ...change };
      shown.current = next;
      setConfig(next);
      writes.current = writes.current.then(async () => {
        const before = stored.current;
        if (!before || sameJiraConfig(next, before)) return;
        try {
          const { pfs } = await appStores();
          const written = await pfs.writeText(filePath, await serializeJiraImportConfig(next, encrypt));
          if (!written.success)
            throw new Error(
              `Error writing to file! Check if file ${filePath} is corrupt or being used by other process.`,
            );
          stored.current = next;
          setWriteError("");
        } catch (e) {
          setWriteError(e instanceof Error ? e.message : String(e));
          if (shown.current === next) {
            shown.current = stored.current;
            setConfig(stored.current);
          }
        }
      });
    },
    [filePath],
  );

  return { load, config, writeError, setWriteError, update };
}
