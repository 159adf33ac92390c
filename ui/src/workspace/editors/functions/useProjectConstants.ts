// The project's constants (constants, URL constants and secrets files) as variables the function
// and request editors suggest; read once per mount, empty while reading or when unreadable.
import { useEffect, useState } from "react";
import { type ConstantVariable, listProjectConstants } from "../../../core/constants";
import { useProject, useProjectFs } from "../../contexts";

export function useProjectConstants(): ConstantVariable[] {
  const pfs = useProjectFs();
  const project = useProject();
  const [list, setList] = useState<ConstantVariable[]>([]);
  useEffect(() => {
    if (!pfs || !project.path) return;
    let live = true;
    void listProjectConstants(pfs, project.path)
      .then((v) => live && setList(v))
      .catch(() => live && setList([]));
    return () => {
      live = false;
    };
  }, [pfs, project.path]);
  return list;
}
