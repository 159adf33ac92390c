// The project's environments as every editor below the workspace reads them, and the tag picker
// that assigns environments to a constants group or a test-data override.
import { useEffect, useMemo, useState } from "react";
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

export function useEnvironmentNames(): string[] {
  const file = useEnvironmentFile();
  return useMemo(() => file.environments.map((e) => e.name), [file]);
}

export interface EnvironmentTagPickerProps {
  selected: readonly string[];
  usedElsewhere: readonly string[];
  onChange: (names: string[]) => void;
  placeholder?: string;
  readOnly?: boolean;
}

/** Only the project's environment names may be picked; names used by other entries are left out. */
export function EnvironmentTagPicker(p: EnvironmentTagPickerProps) {
  return <EnvironmentTagInput {...p} names={useEnvironmentNames()} />;
}

/** The picker over names read by the caller: a screen with many pickers reads the file once. */
export function EnvironmentTagInput({
  selected,
  usedElsewhere,
  onChange,
  placeholder = "Input text to search environment",
  readOnly,
  names,
}: EnvironmentTagPickerProps & { names: string[] }) {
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
