// The editor of a hooks file: for which tests it runs, and its four lifecycle functions.
import { useMemo, useState } from "react";
import {
  HOOK_NAMES,
  type HookName,
  type HooksFile,
  readHooksFile,
  writeHooksFile,
} from "../../../core/customFunctions";
import type { PageFunction } from "../../../core/page";
import { FILE_NOT_PRESENT } from "../../../core/projectFs";
import { Button, ButtonVariant, Checkbox, LoadingScreen, MessageBar, Text, Toggle } from "../../../kit";
import { useProject } from "../../contexts";
import type { EditorProps } from "../../editorRegistry";
import { EditorReadError } from "../EditorReadError";
import { StepListServicesContext } from "../testCase/steps";
import { useFileEditor } from "../useFileEditor";
import { useStepServices } from "./CustomFunctionsEditor";
import { FunctionEditModeContext, FunctionPanel } from "./FunctionPanel";
import { useProjectConstants } from "../useProjectConstants";

const LIFECYCLE_LINES = [
  "Test hooks are functions executed at different licycle of test execution",
  "beforeAll  - Executed once before all tests start (setup)",
  "beforeEach - Executed before each test case execution",
  "afterEach  - Executed after each test case execution",
  "afterAll   - Executed once after all tests start (teardown)",
];

const hookTestType = (types: readonly string[]) =>
  types.length === 1 && types[0] === "web" ? "web" : types.length === 1 && types[0] === "mobile" ? "mobile" : "api";

export default function HooksEditor({ file }: EditorProps) {
  const project = useProject();
  const services = useStepServices();
  const constants = useProjectConstants();
  const projectTypes = project.automationTypes as string[];
  const [pendingTypes, setPendingTypes] = useState<string[] | undefined>(undefined);
  const [typesError, setTypesError] = useState("");
  const editor = useFileEditor<HooksFile>({
    file,
    read: async (pfs, f) => {
      const read = await readHooksFile(pfs, f, project.path);
      if (!read.success)
        return read.error === FILE_NOT_PRESENT
          ? { success: true, data: { testTypes: [...projectTypes], forAllTests: true } }
          : read;
      return {
        success: true,
        data: read.data.testTypes.length > 0 ? read.data : { ...read.data, testTypes: [...projectTypes] },
      };
    },
    write: (pfs, f, hooks) => writeHooksFile(pfs, hooks, f),
  });
  const editCtx = useMemo(() => ({ editMode: {}, setEditMode: () => undefined }), []);
  if (editor.status === "loading") return <LoadingScreen message="Loading..." />;
  if (editor.status === "error" || !editor.content)
    return <EditorReadError error={editor.error ?? ""} onReload={editor.reload} path={file.path} />;
  const hooks = editor.content;
  const anyHook = HOOK_NAMES.some((n) => hooks[n] !== undefined);
  const platformOnly =
    hooks.testTypes.length === 1 && (hooks.testTypes[0] === "web" || hooks.testTypes[0] === "mobile");

  const changeTypes = (types: string[]) => {
    if (types.length === 0) {
      setTypesError("Select at least one test type");
      return;
    }
    setTypesError("");
    if (platformOnly && anyHook) setPendingTypes(types);
    else void editor.change((h) => ({ ...h, testTypes: types }));
  };
  const setHook = (name: HookName, fn: PageFunction | undefined) =>
    editor.change((h) => {
      const next = { ...h };
      if (fn) next[name] = fn;
      else delete next[name];
      return next;
    });

  const body = (
    <div data-testid="hooks-editor" style={{ display: "flex", flexDirection: "column", gap: 12, padding: 12 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <Text variant="mediumSemiBold">Enable hook for all tests: </Text>
        <div data-testid="hooks-for-all-tests">
          <Toggle
            checked={hooks.forAllTests}
            onToggle={(on) => void editor.change((h) => ({ ...h, forAllTests: on }))}
          />
        </div>
      </div>
      <MessageBar type="info" noBg>
        By default hook is applied for all tests. To run this hook only for few test suites, turn this toggle off and
        add the hook to the test suite(s).
      </MessageBar>
      <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
        <Text variant="mediumSemiBold">Test Types: </Text>
        {projectTypes.map((t) => (
          <div key={t} data-testid={`hooks-type-${t}`}>
            <Checkbox
              label={t}
              checked={hooks.testTypes.includes(t)}
              onChange={(on) => changeTypes(on ? [...hooks.testTypes, t] : hooks.testTypes.filter((x) => x !== t))}
            />
          </div>
        ))}
      </div>
      {typesError && <MessageBar type="error">{typesError}</MessageBar>}
      {pendingTypes && (
        <div data-testid="hooks-reset-warning">
          <MessageBar
            type="severeWarning"
            actions={
              <div style={{ display: "flex", gap: 6 }}>
                <Button
                  variant={ButtonVariant.primary}
                  text="All the below functions will be reset"
                  dataTestId="hooks-reset-confirm"
                  onClick={() => {
                    const types = pendingTypes;
                    setPendingTypes(undefined);
                    void editor.change((h) => ({ testTypes: types, forAllTests: h.forAllTests }));
                  }}
                />
                <Button variant={ButtonVariant.secondary} text="Cancel" onClick={() => setPendingTypes(undefined)} />
              </div>
            }
          >
            {
              "By adding other test types you will lose the ability to perform platform specific actions in hooks. All the below hook functions will be reset!! "
            }
            You can add new hook file for other test types.
          </MessageBar>
        </div>
      )}
      <div style={{ display: "flex", flexDirection: "column", gap: 2 }}>
        <Text variant="mediumSemiBold">Test Lifecycle Hooks:</Text>
        <div style={{ fontFamily: "monospace", fontSize: 12, whiteSpace: "pre", opacity: 0.75 }}>
          {LIFECYCLE_LINES.map((l) => (
            <div key={l}>{l}</div>
          ))}
        </div>
      </div>
      <FunctionEditModeContext.Provider value={editCtx}>
        {HOOK_NAMES.map((name, i) => {
          const fn = hooks[name];
          if (!fn)
            return (
              <div key={name}>
                <Button
                  variant={ButtonVariant.action2}
                  text={`+ Add ${name}`}
                  onClick={() => void setHook(name, { name, params: [], steps: [] })}
                />
              </div>
            );
          return (
            <FunctionPanel
              key={name}
              pageFunction={fn}
              functionKey={`${file.path}#${name}`}
              functionIndex={i}
              alwaysExpand
              commitFunction={async (f) => (await setHook(name, f as PageFunction)) !== "failed"}
              onFunctionDeleted={() => void setHook(name, undefined)}
              currentPagePath={file.path}
              source="page"
              sourceType="hook"
              testType={hookTestType(hooks.testTypes)}
              disableFeatures={{ name: true, params: true, returnType: true }}
              localVars={constants}
            />
          );
        })}
      </FunctionEditModeContext.Provider>
    </div>
  );
  return services ? <StepListServicesContext.Provider value={services}>{body}</StepListServicesContext.Provider> : body;
}
