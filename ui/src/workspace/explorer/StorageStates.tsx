// Saved storage states per environment: list, rename and delete.
import { useContext, useEffect, useState } from "react";
import { joinPath } from "../../core/fileSystem";
import type { DirEntry } from "../../core/fileSystem";
import { FileType } from "../../core/fileTypes";
import { validateFileName } from "../../core/names";
import type { ProjectConfig } from "../../core/project";
import { Button, ButtonVariant, CodeColor, Spinner, Text, TextInput } from "../../kit";
import { ProjectFsContext } from "../contexts";

const FOLDER = "global-data/storage-states";

function StateRow({ file, onChanged }: { file: DirEntry; onChanged: () => void }) {
  const pfs = useContext(ProjectFsContext);
  const [editing, setEditing] = useState(false);
  const [error, setError] = useState("");
  const stem = file.name.replace(/\.json$/, "");
  const rename = async (typed: string) => {
    const name = typed.trim();
    if (!pfs || name === "" || name === stem) return setEditing(false);
    const valid = validateFileName(name);
    if (!valid.valid) return setError(valid.error);
    const to = joinPath(file.path, "..", `${name}.json`);
    // Renaming onto an existing state would silently replace it.
    if (await pfs.exists(to)) return setError("File already exists");
    const r = await pfs.renamePath([file.path], [to]);
    if (!r.success) return setError("Error renaming file");
    setEditing(false);
    onChanged();
  };
  return (
    <div data-testid="storage-state" style={{ display: "flex", alignItems: "center", gap: 8, padding: "3px 0" }}>
      {editing ? (
        <TextInput
          autoFocus
          defaultValue={stem}
          placeHolder="Enter file name"
          onBlur={(t) => void rename(t)}
          onKeyDown={(e) => e.key === "Enter" && void rename((e.target as HTMLInputElement).value)}
          error={error}
        />
      ) : (
        <Text variant="medium">{stem === "" ? "unnamed" : stem}</Text>
      )}
      <Button variant={ButtonVariant.action2} text="Rename" onClick={() => setEditing(true)} />
      <Button
        variant={ButtonVariant.action2}
        text="Delete"
        onClick={() => void pfs?.deletePath({ path: file.path, type: FileType.UNKNOWN }).then(onChanged)}
      />
      {error && !editing && (
        <Text variant="small" codeVariant={CodeColor.red}>
          {error}
        </Text>
      )}
    </div>
  );
}

export function StorageStatesScreen({ project }: { project: ProjectConfig }) {
  const pfs = useContext(ProjectFsContext);
  const [groups, setGroups] = useState<{ env: string; files: DirEntry[] }[] | undefined>(undefined);
  const [version, setVersion] = useState(0);
  useEffect(() => {
    if (!pfs) return;
    const root = joinPath(project.path, FOLDER);
    void (async () => {
      if (!(await pfs.exists(root))) return setGroups([]);
      const dirs = (await pfs.fs.readDir(root, false).catch(() => [])).filter((d) => d.isDir);
      const out = [];
      for (const d of dirs)
        out.push({
          env: d.name || "default",
          files: (await pfs.fs.readDir(d.path, false).catch(() => [])).filter(
            (f) => !f.isDir && f.name.endsWith(".json"),
          ),
        });
      setGroups(out);
    })();
  }, [pfs, project.path, version]);
  if (!groups) return <Spinner />;
  if (groups.length === 0) return <Text variant="medium">No Saved Storage States present!</Text>;
  return (
    <div data-testid="storage-states" style={{ display: "flex", flexDirection: "column", gap: 14 }}>
      {groups.map((g) => (
        <div key={g.env}>
          <Text variant="mediumSemiBold" block>
            {g.env}
          </Text>
          {g.files.length === 0 ? (
            <Text variant="small" codeVariant={CodeColor.grey}>
              No Saved Storage States available for this environment!
            </Text>
          ) : (
            g.files.map((f) => <StateRow key={f.path} file={f} onChanged={() => setVersion((v) => v + 1)} />)
          )}
        </div>
      ))}
    </div>
  );
}
