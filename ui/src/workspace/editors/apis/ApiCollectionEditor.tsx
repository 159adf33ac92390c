// The editor of an API collection file: its summary and its API functions.
import { keptLine } from "../../../core/formatLimits";
import {
  type ApiCollection,
  type ApiFunction,
  readApiCollectionFile,
  writeApiCollection,
} from "../../../core/apiCollection";
import type { ListFunction } from "../../../core/functionList";
import { DescriptionEditor, LoadingScreen, Text, useTheme } from "../../../kit";
import type { EditorProps } from "../../editorRegistry";
import { EditorReadError } from "../EditorReadError";
import { FunctionListEditor } from "../functions/FunctionListEditor";
import { useFileEditor } from "../useFileEditor";
import { ApiFunctionEditor } from "./ApiFunctionEditor";

export default function ApiCollectionEditor({ file }: EditorProps) {
  const palette = useTheme();
  const editor = useFileEditor<ApiCollection>({
    file,
    read: (pfs, f) => readApiCollectionFile(pfs, f),
    write: (pfs, f, content) => writeApiCollection(pfs, content, f),
  });
  if (editor.status === "loading") return <LoadingScreen message="Loading..." />;
  if (editor.status === "error" || !editor.content)
    return <EditorReadError error={editor.error ?? ""} onReload={editor.reload} path={file.path} />;
  const content = editor.content;
  return (
    <div data-testid="api-collection-editor" style={{ display: "flex", flexDirection: "column", gap: 12, padding: 12 }}>
      <DescriptionEditor
        keep={keptLine}
        description={content.summary ?? ""}
        optional
        onSaveDescription={(summary) => void editor.change((c) => ({ ...c, summary }))}
      />
      <div role="tablist" style={{ borderBottom: `1px solid ${palette.lineGrey}` }}>
        <div
          role="tab"
          aria-selected
          style={{ display: "inline-block", padding: "4px 10px", borderBottom: `2px solid ${palette.themePrimary}` }}
        >
          <Text variant="mediumSemiBold">apis</Text>
        </div>
      </div>
      <FunctionListEditor
        functions={content.apis}
        filePath={file.path}
        source="api"
        testTypeOf={() => "api"}
        onSave={async (apis: ListFunction[]) =>
          (await editor.change((c) => ({ ...c, apis: apis as ApiFunction[] }))) !== "failed"
        }
        renderApiBody={(api, onChange) => (
          <ApiFunctionEditor api={api} onChange={onChange} collectionPath={file.path} />
        )}
      />
    </div>
  );
}
