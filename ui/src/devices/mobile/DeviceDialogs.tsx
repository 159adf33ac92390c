// The Device Manager's dialogs: a new emulator or simulator, installing the mobile libraries
// and the WebDriverAgent steps.
import { useState } from "react";
import { OPEN_STATUSES, RunnerOutputMarkers, type RunNode } from "../../core/runner/markers";
import { cleanMobileDependencies, createEmulator, openWdaProject } from "../../core/mobile/runner";
import {
  AndroidDeviceModels,
  type MobileAppPreference,
  type MobileDependencies,
  androidVersionLabel,
  androidVersionOf,
  androidVersionsFrom,
  installedAndroidSdks,
} from "../../core/mobile/vocabulary";
import { validateName } from "../../core/nameCheck";
import {
  Button,
  ButtonVariant,
  Checkbox,
  ConfirmDialog,
  Dropdown,
  Icon,
  Link,
  MessageBar,
  Spinner,
  SpinnerSize,
  Text,
  TextInput,
} from "../../kit";
import type { MobileRunnerPort } from "../../core/mobile/runner";
import { DialogFrame } from "../../kit/DialogFrame";
import { useMobileInstall } from "./useMobileInstall";

export function AddEmulatorDialog({
  os,
  deps,
  pref,
  existing,
  runner,
  onDone,
  onDismiss,
}: {
  os: string;
  deps: MobileDependencies;
  pref: MobileAppPreference;
  existing: string[];
  runner: MobileRunnerPort;
  onDone: () => void;
  onDismiss: () => void;
}) {
  const ios = os === "ios";
  const word = ios ? "Simulator" : "Emulator";
  const [name, setName] = useState("");
  const [version, setVersion] = useState(ios ? pref.ios.defaultVersion : pref.android.defaultVersion);
  const [model, setModel] = useState(ios ? pref.ios.defaultSimulator : pref.android.defaultEmulator);
  const [error, setError] = useState("");
  const [creating, setCreating] = useState(false);
  const installed = installedAndroidSdks(deps);
  const versionMissing = !ios && !installed.includes(androidVersionOf(version)?.sdkVersion ?? -1);

  const add = async () => {
    const v = validateName(name, word);
    if (v.error) return setError(v.reason ?? "Name is invalid!");
    if (existing.includes(name)) return setError(`${word} with name ${name} exists!`);
    setError("");
    setCreating(true);
    const r = await createEmulator(runner, os, { name, version, model });
    setCreating(false);
    if (!r.success) return setError(r.error);
    onDone();
  };

  return (
    <DialogFrame title={`Add ${word}`} onDismiss={onDismiss} width={520} testId="add-emulator-dialog">
      <div style={{ padding: "4px 18px 14px", display: "flex", flexDirection: "column", gap: 10 }}>
        <div style={{ display: "grid", gridTemplateColumns: "150px 1fr", gap: 8, alignItems: "center" }}>
          <Text variant="medium">Name:</Text>
          <TextInput value={name} onChange={setName} width={280} autoFocus />
          <Text variant="medium">{ios ? "iOS version:" : "Android version:"}</Text>
          <span style={{ display: "inline-flex", gap: 6, alignItems: "center" }}>
            <Dropdown
              width={280}
              current={version}
              optionValues={
                ios
                  ? (deps.ios?.runtimes ?? []).map((r) => ({ key: r.id, text: r.name ?? "iOS" }))
                  : androidVersionsFrom(pref.android.minVersion).map((v) => ({
                      key: v.version,
                      text: `${androidVersionLabel(v)}${installed.includes(v.sdkVersion) ? "" : " \u26A0"}`,
                    }))
              }
              onOptionChange={setVersion}
            />
          </span>
          <Text variant="medium">{ios ? "Device model:" : "Device definition:"}</Text>
          <Dropdown
            width={280}
            current={model}
            optionValues={
              ios
                ? (deps.ios?.models ?? []).map((m) => ({ key: m.id, text: m.name ?? "iPhone" }))
                : AndroidDeviceModels.map((m) => ({ key: m.id, text: m.name }))
            }
            onOptionChange={setModel}
          />
        </div>
        {versionMissing && (
          <span style={{ display: "inline-flex", gap: 6, alignItems: "center" }}>
            <Icon name="action-warning" />
            <Text variant="small" codeVariant="codeOrange">
              {`The selected version ${version} is missing! It will take few minutes to download the Android image and create the emulator.`}
            </Text>
          </span>
        )}
        {error && <MessageBar type="error">{error}</MessageBar>}
        {creating && <Spinner label={`Creating ${word} ${name}`} />}
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          <Button variant={ButtonVariant.secondary} text="Dimiss" onClick={onDismiss} />
          <Button
            text={`Add ${word}`}
            dataTestId="add-emulator-confirm"
            disabled={creating}
            onClick={() => void add()}
          />
        </div>
      </div>
    </DialogFrame>
  );
}

export const Presets = {
  EXECUTION: "Mobile Automation Execution Libraries",
  UPDATE: "Update Mobile Automation Libraries",
  IOS_RUNTIME: "iOS Runtime Libraries",
} as const;

function SetupStatus({ status }: { status: string }) {
  if (status === "") return null;
  if (OPEN_STATUSES.includes(status)) return <Spinner size={SpinnerSize.xSmall} />;
  const failed = status === RunnerOutputMarkers.fail || status === RunnerOutputMarkers.error;
  return <Icon name={failed ? "action-warning" : "action-tick"} color={failed ? "codeRed" : "codeGreen"} size={12} />;
}

function SetupTree({ nodes }: { nodes: RunNode[] }) {
  return (
    <ul style={{ margin: 0, paddingLeft: 16 }}>
      {nodes.map((n, i) => (
        <li key={i} style={{ display: "list-item" }}>
          <span style={{ display: "inline-flex", gap: 6, alignItems: "center" }}>
            <Text variant="small">{n.name}</Text>
            <SetupStatus status={n.status} />
          </span>
          {n.links.length > 0 && <SetupTree nodes={n.links} />}
        </li>
      ))}
    </ul>
  );
}

export function MobileInstallDialog({
  os,
  deps,
  presets,
  update,
  pref,
  runner,
  onDone,
  onDismiss,
}: {
  os: string;
  deps: MobileDependencies;
  presets: string[];
  update?: boolean;
  pref: MobileAppPreference;
  runner: MobileRunnerPort;
  onDone: () => void;
  onDismiss: () => void;
}) {
  const m = useMobileInstall(os, deps, presets, update, runner, onDone);
  const { android, toolsPresent, installed, tools, setTools, picked, setPicked, installing, tree } = m;
  const { error, setError, resetting, setResetting, title, nothing, disabled, install } = m;

  if (installing)
    return (
      <DialogFrame title={title} onDismiss={() => undefined} width={620} testId="mobile-install-dialog" blocking>
        <div style={{ padding: "4px 18px 14px", display: "flex", flexDirection: "column", gap: 8 }}>
          <Spinner label="Installing Mobile Automation Libraries..." />
          <Text variant="small" codeVariant="codeGrey">
            It might take few minutes to download and install the libraries
          </Text>
          <div data-testid="setup-tree" style={{ maxHeight: 300, overflowY: "auto" }}>
            <SetupTree nodes={tree} />
          </div>
        </div>
      </DialogFrame>
    );

  return (
    <DialogFrame title={title} onDismiss={onDismiss} width={620} testId="mobile-install-dialog">
      <div style={{ padding: "4px 18px 14px", display: "flex", flexDirection: "column", gap: 8 }}>
        {presets.map((p) => (
          <Checkbox key={p} label={p} checked disabled onChange={() => undefined} />
        ))}
        {android && (
          <>
            <Checkbox label="Android Tools" checked={tools} disabled={toolsPresent} onChange={setTools} />
            {tools && (
              <div style={{ paddingLeft: 20, display: "flex", flexDirection: "column", gap: 4 }}>
                <Text variant="mediumSemiBold">Pick Android versions to install</Text>
                {androidVersionsFrom(pref.android.minVersion).map((v) => {
                  const has = installed.includes(v.sdkVersion);
                  return (
                    <span key={v.version} style={{ display: "inline-flex", gap: 6, alignItems: "center" }}>
                      <Checkbox
                        label={androidVersionLabel(v)}
                        checked={has || picked.includes(v.sdkVersion)}
                        disabled={has}
                        onChange={(on) =>
                          setPicked((p) => (on ? [...p, v.sdkVersion] : p.filter((x) => x !== v.sdkVersion)))
                        }
                      />
                      {has && (
                        <Text variant="small" codeVariant="codeGreen">
                          Installed
                        </Text>
                      )}
                    </span>
                  );
                })}
                <span>
                  <Text variant="small" style={{ whiteSpace: "pre" }}>
                    {"By continuing, I agree to accept   "}
                  </Text>
                  <Link
                    onClick={() =>
                      void import("../../platform/opener").then((o) =>
                        o.openUrl("https://developer.android.com/studio/terms"),
                      )
                    }
                  >
                    Android SDK&apos;s Terms and Conditions
                  </Link>
                </span>
              </div>
            )}
          </>
        )}
        {error && <MessageBar type="error">{error}</MessageBar>}
        {tree.length > 0 && <SetupTree nodes={tree} />}
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          {android && <Button variant={ButtonVariant.secondary} text="Reset" onClick={() => setResetting(true)} />}
          <Button variant={ButtonVariant.secondary} text="Dimiss" onClick={onDismiss} />
          <Button
            text={update && nothing ? "Update" : "Install"}
            dataTestId="mobile-install-confirm"
            disabled={disabled}
            onClick={() => void install()}
          />
        </div>
      </div>
      {resetting && (
        <ConfirmDialog
          message="All downloaded dependencies will be reset. You will need to download all the dependencies again to use Android Automation"
          action="Reset"
          isActionRed
          onCancel={() => setResetting(false)}
          onConfirm={() => {
            setResetting(false);
            void cleanMobileDependencies(runner, "android").then((r) => (r.success ? onDone() : setError(r.error)));
          }}
        />
      )}
    </DialogFrame>
  );
}

const WDA_STEPS = [
  "2. Click on the project navigator ",
  "3. Click on Signing & Capabilities tab ",
  "4. Select WebDriverAgentRunner under Targets ",
  "5. Select your Developer team ",
  "6. Update the bundle id to a custom id e.g. com.yourcompany.WebDriverAgentRunner ",
  "7. Select the WebDriverAgentRunner and real iOS device in the top bar ",
  "8. Click on run button or Cmd + B to build the project (make sure there are no errors)",
];

export function WebDriverAgentDialog({ runner, onDismiss }: { runner: MobileRunnerPort; onDismiss: () => void }) {
  const [error, setError] = useState("");
  return (
    <DialogFrame
      title="Setup WebDriverAgent for iOS device automation"
      onDismiss={onDismiss}
      width={620}
      testId="wda-dialog"
    >
      <div style={{ padding: "4px 18px 14px", display: "flex", flexDirection: "column", gap: 6 }}>
        <span style={{ display: "inline-flex", gap: 6, alignItems: "center" }}>
          <Text variant="medium">1. Open WebDriverAgent project in Xcode </Text>
          <Button
            variant={ButtonVariant.action2}
            text="Open"
            onClick={() => void openWdaProject(runner).then((r) => setError(r.success ? "" : r.error))}
          />
        </span>
        {WDA_STEPS.map((s) => (
          <Text key={s} variant="medium">
            {s}
          </Text>
        ))}
        {error && <MessageBar type="error">{error}</MessageBar>}
        <div style={{ display: "flex", justifyContent: "flex-end" }}>
          <Button variant={ButtonVariant.secondary} text="Dismiss" onClick={onDismiss} />
        </div>
      </div>
    </DialogFrame>
  );
}
