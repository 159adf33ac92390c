// Authorisation of a request or of a saved authorisation file. Literal passwords and tokens stay
// masked until clicked; variables ("::name") show as they are.
import { useState } from "react";
import {
  API_AUTH_TYPES,
  type ApiAuth,
  ApiAuthType,
  readApiAuthFile,
  startingAuth,
  writeApiAuthFile,
} from "../../../core/apiCollection";
import { type FileEntry, FileType } from "../../../core/fileTypes";
import { Dropdown, LoadingScreen, Text, useTheme } from "../../../kit";
import type { EditorProps } from "../../editorRegistry";
import { EditorReadError } from "../EditorReadError";
import { useFileEditor } from "../useFileEditor";
import { SavedConfigPicker } from "../data/pickers";
import { useProjectConstants } from "../useProjectConstants";
import { type Variable, VariableInput } from "./VariableInput";

export const MASK = "************";
const isVariable = (v: string) => v.startsWith("::");

/** A text field that hides a literal secret behind the mask until it is clicked. */
export function SecretField({
  value,
  placeholder,
  multiline,
  onCommit,
  testId,
  variables = [],
}: {
  value: string;
  placeholder: string;
  multiline?: boolean;
  onCommit: (value: string) => void;
  testId?: string;
  variables?: readonly Variable[];
}) {
  const palette = useTheme();
  const [revealed, setRevealed] = useState(false);
  if (!revealed && value !== "" && !isVariable(value))
    return (
      <div
        data-testid={testId}
        data-masked="true"
        role="button"
        tabIndex={0}
        onClick={() => setRevealed(true)}
        onKeyDown={(e) => e.key === "Enter" && setRevealed(true)}
        title="Click to show"
        style={{
          minWidth: 240,
          padding: "4px 8px",
          background: palette.inputBg,
          borderRadius: 4,
          cursor: "pointer",
          fontFamily: "monospace",
        }}
      >
        {MASK}
      </div>
    );
  return (
    <div data-testid={testId} data-masked="false" style={{ minWidth: 240 }}>
      <VariableInput
        value={value}
        variables={variables}
        placeholder={placeholder}
        multiline={multiline}
        autoFocus={revealed}
        onCommit={onCommit}
        onBlur={() => setRevealed(false)}
      />
    </div>
  );
}

function PlainField({
  value,
  placeholder,
  onCommit,
  testId,
  variables,
}: {
  value: string;
  placeholder: string;
  onCommit: (v: string) => void;
  testId?: string;
  variables: readonly Variable[];
}) {
  return (
    <div data-testid={testId} style={{ minWidth: 240 }}>
      <VariableInput value={value} variables={variables} placeholder={placeholder} onCommit={onCommit} />
    </div>
  );
}

export function AuthEditor({
  apiAuth,
  saveContent,
  hideOptions = [],
  localVars = [],
}: {
  apiAuth: ApiAuth | undefined;
  saveContent: (auth: ApiAuth) => void;
  hideOptions?: string[];
  localVars?: Variable[];
}) {
  // Literal text or a variable: the given ones, then the project's constants and secrets.
  const constants = useProjectConstants();
  const variables = [...localVars, ...constants];
  const auth = apiAuth ?? { authType: ApiAuthType.NONE };
  const row = (label: string, field: React.ReactNode) => (
    <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
      <div style={{ width: 90 }}>
        <Text variant="small">{label}</Text>
      </div>
      {field}
    </div>
  );
  return (
    <div data-testid="auth-editor" style={{ display: "flex", flexDirection: "column", gap: 8, padding: "8px 0" }}>
      {row(
        "Type: ",
        <div data-testid="auth-type" style={{ width: 200 }}>
          <Dropdown
            current={auth.authType}
            options={API_AUTH_TYPES.filter((t) => !hideOptions.includes(t))}
            onOptionChange={(t) => t !== auth.authType && saveContent(startingAuth(t))}
          />
        </div>,
      )}
      {auth.authType === ApiAuthType.BASIC && (
        <>
          {row(
            "Username: ",
            <PlainField
              testId="auth-username"
              value={auth.userName ?? ""}
              placeholder="username"
              variables={variables}
              onCommit={(v) => saveContent({ ...auth, userName: v })}
            />,
          )}
          {row(
            "Password: ",
            <SecretField
              testId="auth-password"
              value={auth.password ?? ""}
              placeholder="password"
              variables={variables}
              onCommit={(v) => saveContent({ ...auth, password: v })}
            />,
          )}
        </>
      )}
      {auth.authType === ApiAuthType.BEARER &&
        row(
          "Token: ",
          <SecretField
            testId="auth-token"
            multiline
            value={auth.bearerToken ?? ""}
            placeholder="Bearer token"
            variables={variables}
            onCommit={(v) => saveContent({ ...auth, bearerToken: v })}
          />,
        )}
      {auth.authType === ApiAuthType.SAVED && (
        <SavedConfigPicker
          currentFile={auth.file || undefined}
          fileType={FileType.API_AUTH}
          baseDirectory="api-auth"
          onFileChange={(file) => saveContent({ ...auth, file: file ?? "" })}
        />
      )}
    </div>
  );
}

export default function ApiAuthEditor({ file }: EditorProps) {
  const editor = useFileEditor<ApiAuth>({
    file,
    read: (pfs, f: FileEntry) => readApiAuthFile(pfs, f),
    write: (pfs, f, auth) => writeApiAuthFile(pfs, auth, f),
  });
  if (editor.status === "loading") return <LoadingScreen message="Loading..." />;
  if (editor.status === "error" || !editor.content)
    return <EditorReadError error={editor.error ?? ""} onReload={editor.reload} path={file.path} />;
  return (
    <div data-testid="api-auth-editor" style={{ padding: 12 }}>
      <AuthEditor
        apiAuth={editor.content}
        hideOptions={[ApiAuthType.SAVED]}
        saveContent={(auth) => void editor.change(auth)}
      />
    </div>
  );
}
