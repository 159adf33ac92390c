// The project's environments as every editor below the workspace reads them, and the tag picker
// that assigns environments to a constants group or a test-data override.
import { useEffect, useState } from "react";
import { type EnvironmentFile, emptyEnvironmentFile, readEnvironmentFile } from "../../../core/constants";
import { TagInput } from "../../../kit";
import { useProject, useProjectFs, useReloadVersion } from "../../contexts";

/** The environment file, read again whenever the workspace's reload counter moves. */
export function useEnvironmentFile(): EnvironmentFile {
  const pfs = useProjectFs();
  const project = useProject();
  const { reloadVersion } = useReloadVersion();
  const [file, setFile] = useState<EnvironmentFile>(emptyEnvironmentFile);
  useEffect(() => {
    if (!pfs || !project.path) return;
    let live = true;
    void readEnvironmentFile(pfs, project.path).then(
      (r) => live && setFile(r.success ? r.data : emptyEnvironmentFile()),
    );
    return () => {
      live = false;
    };
  }, [pfs, project.path, reloadVersion]);
  return file;
}

export const useEnvironmentNames = (): string[] => useEnvironmentFile().environments.map((e) => e.name);

/** Only the project's environment names may be picked; names used by other entries are left out. */
export function EnvironmentTagPicker({
  selected,
  usedElsewhere,
  onChange,
  placeholder = "Input text to search environment",
  readOnly,
}: {
  selected: readonly string[];
  usedElsewhere: readonly string[];
  onChange: (names: string[]) => void;
  placeholder?: string;
  readOnly?: boolean;
}) {
  const names = useEnvironmentNames();
  return (
    <TagInput
      tags={selected.map((name) => ({ key: name, name }))}
      onTagsUpdated={(tags) => onChange(tags.map((t) => t.name))}
      suggestions={names}
      suggestionExcludes={[...usedElsewhere]}
      usePickerOnly
      readonly={readOnly}
      placeholder={placeholder}
    />
  );
}
