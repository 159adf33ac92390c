// Before a recording is saved: an environment when the project has none, names for the URLs,
// then names for the other literal values and the constants file that keeps them.
import { useEffect, useState } from "react";
import { type EnvironmentFile, SITE_URL, ValueType, readEnvironmentFile, saveConstants } from "../../core/constants";
import { joinPath } from "../../core/fileSystem";
import { ProjectLayout } from "../../core/project";
import type { ProjectFs } from "../../core/projectFs";
import type { NamedConstant } from "../../core/recording/constants";
import { validateName } from "../../core/nameCheck";
import { Button, ButtonVariant, MessageBar, SuggestionInput, Text, TextInput, useTheme } from "../../kit";
import { EnvironmentDialog } from "../../workspace";
import { DialogFrame } from "../../kit/DialogFrame";
import type { NamedConstants } from "./saveRecording";

export type ConstantsStage = "env" | "url" | "constants";

function ValueTable({
  values,
  names,
  onName,
}: {
  values: string[];
  names: Record<string, string>;
  onName: (value: string, name: string) => void;
}) {
  const palette = useTheme();
  return (
    <div
      data-testid="constant-values"
      style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 6, alignItems: "center" }}
    >
      <Text variant="smallSemiBold">Value</Text>
      <Text variant="smallSemiBold">Name</Text>
      {values.map((v) => {
        const name = names[v] ?? "";
        const invalid = name !== "" && !!validateName(name).error;
        return [
          <span
            key={`v${v}`}
            title={v}
            style={{
              fontFamily: "monospace",
              fontSize: 12,
              overflow: "hidden",
              textOverflow: "ellipsis",
              whiteSpace: "nowrap",
              color: palette.neutralPrimary,
            }}
          >
            {v}
          </span>,
          <TextInput
            key={`n${v}`}
            value={name}
            onChange={(n) => onName(v, n)}
            placeHolder="Enter name"
            error={invalid ? "not valid name" : undefined}
          />,
        ];
      })}
    </div>
  );
}

const named = (values: string[], names: Record<string, string>): NamedConstant[] =>
  values.map((value) => ({ value, name: (names[value] ?? "").trim() }));
const validNames = (list: NamedConstant[]) => list.every((c) => c.name === "" || !validateName(c.name).error);

export function RecordedConstantsDialog({
  pfs,
  projectDir,
  urls,
  others,
  hasEnvironment,
  onSave,
  onClose,
}: {
  pfs: ProjectFs;
  projectDir: string;
  urls: string[];
  others: string[];
  hasEnvironment: boolean;
  /** Saves the recording with the names given (those left empty stay literal). */
  onSave: (names: NamedConstants) => void;
  onClose: () => void;
}) {
  const first: ConstantsStage = !hasEnvironment ? "env" : urls.length > 0 ? "url" : "constants";
  const [stage, setStage] = useState<ConstantsStage>(first);
  const [urlNames, setUrlNames] = useState<Record<string, string>>({});
  const [names, setNames] = useState<Record<string, string>>({});
  const [file, setFile] = useState("");
  const [files, setFiles] = useState<string[]>([]);
  const [error, setError] = useState("");
  const [envFile, setEnvFile] = useState<EnvironmentFile>({ environments: [] });

  useEffect(() => {
    void readEnvironmentFile(pfs, projectDir).then((r) => r.success && setEnvFile(r.data));
    const dir = joinPath(projectDir, "global-data", "constants");
    void pfs.fs
      .readDir(dir, true)
      .then((entries) =>
        setFiles(
          entries
            .filter((e) => !e.isDir && e.path.endsWith(".const.vqmx"))
            .map((e) => e.path.slice(dir.length + 1, -".const.vqmx".length))
            .sort(),
        ),
      )
      .catch(() => setFiles([]));
  }, [pfs, projectDir]);

  const result = (withOthers: boolean): NamedConstants => ({
    urls: named(urls, urlNames).filter((c) => c.name),
    constants: withOthers ? named(others, names).filter((c) => c.name) : [],
    constantFile: withOthers ? file.trim() : "",
  });
  const afterUrls = () => (others.length > 0 ? setStage("constants") : onSave(result(false)));
  const afterEnv = () =>
    urls.length > 0 ? setStage("url") : others.length > 0 ? setStage("constants") : onSave(result(false));

  if (stage === "env")
    return (
      <EnvironmentDialog
        siteUrl={urls[0] ?? ""}
        existingNames={envFile.environments.map((e) => e.name.toLowerCase())}
        onDismiss={afterEnv}
        onSkip={afterEnv}
        isEnvConstants
        hint="Save environment urls for future test case execution."
        onSaveEnv={async (record) => {
          const next: EnvironmentFile = { ...envFile, environments: [...envFile.environments, record] };
          const w = await pfs.writeJsonFile(next, joinPath(projectDir, ProjectLayout.environmentsFile), true);
          if (w.success) setEnvFile(next);
          return w.success;
        }}
        onSaveSiteUrl={async (url, name) =>
          (
            await saveConstants(pfs, ProjectLayout.urlConstantsFile, [projectDir], name, [
              { name: SITE_URL, type: ValueType.url, value: url },
            ])
          ).success
        }
      />
    );

  const urlList = named(urls, urlNames);
  const otherList = named(others, names);
  return (
    <DialogFrame
      title={stage === "url" ? "Configure URL Constants" : "Save the Values as Constants for Reusing"}
      onDismiss={() => {
        // Closing keeps whatever was named so far.
        const r = result(stage === "constants" && file.trim() !== "");
        if (r.urls.length > 0 || r.constants.length > 0) onSave(r);
        else onClose();
      }}
      width={560}
      testId="recorded-constants-dialog"
    >
      <div style={{ display: "flex", flexDirection: "column", gap: 10 }}>
        {error && <MessageBar type="error">{error}</MessageBar>}
        {stage === "url" ? (
          <ValueTable values={urls} names={urlNames} onName={(v, n) => setUrlNames((m) => ({ ...m, [v]: n }))} />
        ) : (
          <>
            <Text variant="small">Choose existing constant file Or Enter name to create new file</Text>
            <SuggestionInput
              value={file}
              suggestions={files.map((f) => ({ name: f, label: f, kind: "value" }))}
              suggestionType="value"
              createNew
              onItemPicked={(f) => setFile(f ?? "")}
              placeholder={files.length > 0 ? "Select existing or enter new name" : "Enter constant file name"}
            />
            {file.trim() === "" && <Text variant="small">Page name is required</Text>}
            <ValueTable values={others} names={names} onName={(v, n) => setNames((m) => ({ ...m, [v]: n }))} />
          </>
        )}
        <div style={{ display: "flex", gap: 8, justifyContent: "flex-end" }}>
          <Button
            variant={ButtonVariant.secondary}
            text="Skip"
            onClick={() => {
              if (stage === "url") {
                setUrlNames({});
                if (others.length > 0) setStage("constants");
                else onSave({ urls: [], constants: [], constantFile: "" });
              } else onSave(result(false));
            }}
            dataTestId="constants-skip"
          />
          {stage === "url" ? (
            <Button
              text={others.length > 0 ? "Next" : "Save"}
              disabled={!urlList.some((c) => c.name) || !validNames(urlList)}
              onClick={afterUrls}
              dataTestId="constants-next"
            />
          ) : (
            <Button
              text="Save"
              disabled={file.trim() === "" || otherList.some((c) => c.name === "") || !validNames(otherList)}
              onClick={() => {
                if (!/^[A-Za-z][A-Za-z0-9_-]*(\/[A-Za-z][A-Za-z0-9_-]*)*$/.test(file.trim()))
                  return setError("The constant file name can only contain alphabets, numbers, _, -");
                onSave(result(true));
              }}
              dataTestId="constants-save"
            />
          )}
        </div>
      </div>
    </DialogFrame>
  );
}
