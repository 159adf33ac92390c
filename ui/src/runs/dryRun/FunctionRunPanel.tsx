// "Test" beside an API of a collection: asks for the parameter values it lacks, tries the API
// through a runner dry run and shows the response.
import { ComboBox, type IComboBox, Modal } from "@fluentui/react";
import { useContext, useEffect, useMemo, useRef, useState } from "react";
import type { ApiFunction } from "../../core/apiCollection";
import {
  type ApiResponse,
  type DryRunResult,
  formatApiBody,
  readApiResponse,
  runApiRequest,
} from "../../core/runner/dryRun";
import { Button, ButtonVariant, Spinner, Text, useTheme } from "../../kit";
import { UserPreferenceContext, useProject, useProjectConstants, appendDebugLog, analytics } from "../../workspace";
import { ApiResponseView } from "./ApiResponseView";
import { runnerExec } from "./services";
import { useRunEnv } from "../useRunEnv";

export interface FunctionRunPanelProps {
  type: "api";
  fn: ApiFunction;
  filePath: string;
}

const initialValues = (fn: ApiFunction) => Object.fromEntries(fn.params.map((p) => [p.name, p.defaultValue ?? ""]));
// Lets the dialog draw and take input between the steps of reading a large answer.
const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

const complete = (fn: ApiFunction, values: Record<string, string>) =>
  fn.params.every((p) => (values[p.name] ?? "").trim() !== "");

export default function FunctionRunPanel({ type, fn, filePath }: FunctionRunPanelProps) {
  const palette = useTheme();
  const project = useProject();
  const { userPreference } = useContext(UserPreferenceContext);
  const { env } = useRunEnv();
  const [open, setOpen] = useState(false);
  const [values, setValues] = useState<Record<string, string>>({});
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState<{ run: DryRunResult; response: ApiResponse } | undefined>();
  const live = useRef(true);
  // Each run and each close takes a new number; an answer for an older one is dropped, so a run
  // still going when the dialog was closed never shows its result in the next one.
  const turn = useRef(0);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );

  const run = async (vals: Record<string, string>) => {
    const mine = ++turn.current;
    const e = await env();
    if (!e || mine !== turn.current) return;
    analytics.trackEvent("run_test_clicked", { testType: type });
    setRunning(true);
    setResult(undefined);
    const r = await runApiRequest(
      { pfs: e.pfs, projectId: project.id, appCacheDir: e.appCacheDir, runner: runnerExec, appendDebugLog },
      {
        testType: type,
        api: fn,
        values: vals,
        apiFile: filePath,
        projectDir: project.path,
        environment: userPreference.environment || undefined,
        debug: e.debug,
      },
    );
    const stale = () => !live.current || mine !== turn.current;
    if (stale()) return;
    // A body of megabytes: its lines restored, then formatted, each a task of its own.
    await yieldToPage();
    const read = readApiResponse(r.data);
    await yieldToPage();
    if (stale()) return;
    const response = { ...read, ...formatApiBody(read.body) };
    await yieldToPage();
    if (stale()) return;
    setRunning(false);
    setResult({ run: r, response });
  };

  const start = () => {
    const vals = initialValues(fn);
    setValues(vals);
    setResult(undefined);
    setOpen(true);
    if (complete(fn, vals)) void run(vals);
  };

  const close = () => {
    turn.current++;
    setOpen(false);
    setValues({});
    setResult(undefined);
    setRunning(false);
  };

  return (
    <>
      <Button
        variant={ButtonVariant.secondary}
        text="Test"
        dataTestId="api-test-button"
        stopPropogation
        onClick={start}
      />
      {open && (
        <Modal
          isOpen
          onDismiss={close}
          isBlocking={running}
          styles={{ main: { width: 720, maxWidth: "90vw", borderRadius: 8, background: palette.calloutBg } }}
        >
          <div
            data-testid="function-run-dialog"
            style={{ padding: "18px 24px", display: "flex", flexDirection: "column", gap: 12 }}
          >
            <div style={{ display: "flex", justifyContent: "space-between", alignItems: "center" }}>
              <Text variant="large">{`Test ${fn.name}`}</Text>
              <Button
                variant={ButtonVariant.icon}
                iconProps={{ name: "action-close" }}
                ariaLabel="Close"
                onClick={close}
              />
            </div>
            {fn.params.length > 0 && !running && !result && (
              <ParamForm fn={fn} values={values} onChange={setValues} onTest={() => void run(values)} />
            )}
            {running && (
              <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
                <Spinner />
                <Text>Executing function...</Text>
              </div>
            )}
            {result && <RunResult result={result.run} response={type === "api" ? result.response : undefined} />}
          </div>
        </Modal>
      )}
    </>
  );
}

function ParamForm({
  fn,
  values,
  onChange,
  onTest,
}: {
  fn: ApiFunction;
  values: Record<string, string>;
  onChange: (v: Record<string, string>) => void;
  onTest: () => void;
}) {
  const constants = useProjectConstants();
  const firstEmpty = fn.params.findIndex((p) => (values[p.name] ?? "").trim() === "");
  const refs = useRef<(IComboBox | null)[]>([]);
  useEffect(() => {
    if (firstEmpty >= 0) refs.current[firstEmpty]?.focus();
    // Focus once, when the form opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <Text>Provide parameter values for testing the function:</Text>
      {fn.params.map((p, i) => (
        <ParamField
          key={p.name}
          label={`${p.name} (${p.type})`}
          value={values[p.name] ?? ""}
          options={constants.filter((c) => c.type === p.type).map((c) => `::${c.name}`)}
          componentRef={(r) => (refs.current[i] = r)}
          onChange={(v) => onChange({ ...values, [p.name]: v })}
        />
      ))}
      <div style={{ display: "flex", justifyContent: "flex-end" }}>
        <Button variant={ButtonVariant.primary} text="Test" dataTestId="function-run-test" onClick={onTest} />
      </div>
    </div>
  );
}

function ParamField({
  label,
  value,
  options,
  componentRef,
  onChange,
}: {
  label: string;
  value: string;
  options: string[];
  componentRef: (r: IComboBox | null) => void;
  onChange: (v: string) => void;
}) {
  const items = useMemo(() => options.map((o) => ({ key: o, text: o })), [options]);
  return (
    <ComboBox
      label={label}
      allowFreeform
      autoComplete="off"
      text={value}
      options={items}
      componentRef={componentRef}
      data-testid="function-run-param"
      onChange={(_e, option, _i, text) => onChange(option ? String(option.key) : (text ?? ""))}
      onInputValueChange={(text) => onChange(text)}
    />
  );
}

function RunResult({ result, response }: { result: DryRunResult; response: ApiResponse | undefined }) {
  // A run that ended before the response was printed has nothing to show but its error.
  const answered =
    response !== undefined &&
    (response.url !== "" || response.status !== "" || response.body !== "" || Object.keys(response.headers).length > 0);
  const passed = result.status === "pass";
  return (
    <div data-testid="function-run-result" style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <div style={{ display: "flex", gap: 6, alignItems: "center" }}>
        <Text variant="mediumBold" codeVariant={passed ? "codeGreen" : "codeRed"}>
          {passed ? "Execution successful \u2705" : "Execution failed \u274C"}
        </Text>
      </div>
      {result.error.trim() !== "" && (
        <div>
          <Text variant="smallBold">Error:</Text>
          <pre data-testid="function-run-error" style={{ whiteSpace: "pre-wrap", margin: "4px 0", fontSize: 12 }}>
            {result.error}
          </pre>
        </div>
      )}
      {response ? (
        answered && <ApiResponseView response={response} />
      ) : (
        <div>
          <Text variant="smallBold">Data:</Text>
          <pre style={{ whiteSpace: "pre-wrap", fontSize: 12 }}>{result.data}</pre>
        </div>
      )}
    </div>
  );
}
