// The editor of a custom-functions file: its summary and its functions.
import { keptLine } from "../../../core/formatLimits";
import { useMemo, useState } from "react";
import { advancedTemplatesFor } from "../../../core/catalogue";
import {
  type CustomFunctionsFile,
  readCustomFunctionsFile,
  writeCustomFunctionsFile,
} from "../../../core/customFunctions";
import type { ListFunction } from "../../../core/functionList";
import type { PageFunction } from "../../../core/page";
import { Button, ButtonVariant, DescriptionEditor, LoadingScreen, useTheme } from "../../../kit";
import { useProject, useProjectFs } from "../../contexts";
import type { EditorProps } from "../../editorRegistry";
import { EditorReadError } from "../EditorReadError";
import { StepListServicesContext, projectStepListServices } from "../testCase/steps";
import { useFileEditor } from "../useFileEditor";
import { FunctionListEditor } from "./FunctionListEditor";

export function useStepServices() {
  const pfs = useProjectFs();
  const project = useProject();
  return useMemo(() => (pfs ? projectStepListServices(pfs.fs, project.path) : undefined), [pfs, project.path]);
}

export default function CustomFunctionsEditor({ file }: EditorProps) {
  const project = useProject();
  const palette = useTheme();
  const services = useStepServices();
  const [picking, setPicking] = useState(false);
  const editor = useFileEditor<CustomFunctionsFile>({
    file,
    read: (pfs, f) => readCustomFunctionsFile(pfs, f, project.path),
    write: (pfs, f, content) => writeCustomFunctionsFile(pfs, content, f),
  });
  const templates = useMemo(() => advancedTemplatesFor(project.automationTypes), [project.automationTypes]);
  if (editor.status === "loading") return <LoadingScreen message="Loading..." />;
  if (editor.status === "error" || !editor.content)
    return <EditorReadError error={editor.error ?? ""} onReload={editor.reload} path={file.path} />;
  const content = editor.content;
  const save = async (functions: ListFunction[]) =>
    (await editor.change((c) => ({ ...c, functions: functions as PageFunction[] }))) !== "failed";

  const addAdvanced = (key: string) => {
    const t = templates.find((x) => x.key === key);
    setPicking(false);
    if (!t) return;
    const fn: PageFunction = {
      name: "",
      params: [],
      steps: [],
      customType: t.key,
      advancedData: t.blockData ? "" : {},
    };
    if (t.returnType) fn.returnData = { type: t.returnType };
    void save([...content.functions, fn]);
  };

  const body = (
    <div
      data-testid="custom-functions-editor"
      style={{ display: "flex", flexDirection: "column", gap: 12, padding: 12 }}
    >
      <DescriptionEditor
        keep={keptLine}
        description={content.metadata.summary}
        optional
        onSaveDescription={(summary) => void editor.change((c) => ({ ...c, metadata: { ...c.metadata, summary } }))}
      />
      <FunctionListEditor
        functions={content.functions}
        filePath={file.path}
        source="page"
        sourceType="custom"
        onSave={save}
        testTypeOf={(fn) => ((fn as PageFunction).customType === "Web" ? "web" : "api")}
        newFunction={() => ({ name: "", params: [], steps: [], customType: "Common" })}
        footerExtra={
          <div style={{ position: "relative" }}>
            <Button
              variant={ButtonVariant.action2}
              text="+ Add Advanced Function"
              onClick={() => setPicking(!picking)}
            />
            {picking && (
              <div
                data-testid="advanced-templates"
                style={{
                  position: "absolute",
                  zIndex: 10,
                  top: 32,
                  left: 0,
                  minWidth: 280,
                  background: palette.calloutBg,
                  border: `1px solid ${palette.lineGrey}`,
                  borderRadius: 6,
                  padding: 4,
                }}
              >
                {templates.map((t) => (
                  <div key={t.key} style={{ padding: 2 }}>
                    <Button variant={ButtonVariant.action2} text={t.name} onClick={() => addAdvanced(t.key)} />
                  </div>
                ))}
              </div>
            )}
          </div>
        }
      />
    </div>
  );
  return services ? <StepListServicesContext.Provider value={services}>{body}</StepListServicesContext.Provider> : body;
}
