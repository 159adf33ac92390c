// The project's constants (constants, URL constants and secrets files) as variables the editors
// suggest; empty while reading or when unreadable.
import { useEffect, useState } from "react";
import { type ConstantVariable, listProjectConstants } from "../../core/constants";
import { useProject, useProjectFs, useReloadVersion } from "../contexts";

const sameVariables = (a: readonly ConstantVariable[], b: readonly ConstantVariable[]) =>
  a.length === b.length && a.every((v, i) => v.name === b[i].name && v.type === b[i].type);

/**
 * The project's constant variables, for value suggestions; read once `enabled` (an editor asks
 * after its own file is shown, so the two reads do not compete). An equal list read again keeps
 * the old one, so the rows holding it are not drawn again.
 */
export function useProjectConstants(enabled = true): ConstantVariable[] {
  const pfs = useProjectFs();
  const project = useProject();
  const { reloadVersion } = useReloadVersion();
  const [list, setList] = useState<ConstantVariable[]>([]);
  useEffect(() => {
    if (!enabled || !pfs || !project.path) return;
    let live = true;
    void listProjectConstants(pfs, project.path).then(
      (l) => live && setList((old) => (sameVariables(old, l) ? old : l)),
      () => live && setList([]),
    );
    return () => {
      live = false;
    };
  }, [enabled, pfs, project.path, reloadVersion]);
  return list;
}
