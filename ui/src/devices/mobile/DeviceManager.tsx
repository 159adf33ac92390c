// The Device Manager: what the runner reports of the mobile libraries, devices and emulators,
// with the Android panel and (on macOS) the iOS panel.
import type { ReactNode } from "react";
import { deleteEmulator, startEmulator } from "../../core/mobile/runner";
import {
  type AndroidDevice,
  type AndroidEmulator,
  type IosDevice,
  type MobileDependencies,
  androidToolStatus,
  installedAndroidSdks,
  androidVersionOfSdk,
} from "../../core/mobile/vocabulary";
import { Button, ButtonVariant, Icon, InfoTooltip, Link, MessageBar, OsTabs, Spinner, Text, useTheme } from "../../kit";
import { DocPage, docsUrlOf } from "../../core/web/serviceConfig";
import type { HostFacts } from "../host";
import { Presets } from "./DeviceDialogs";
import { DeviceManagerDialogs } from "./DeviceManagerDialogs";
import { DeviceTable, EmulatorTable } from "./DeviceTables";
import { type Dialog, useDeviceManager } from "./useDeviceManager";

const PLATFORM_WORDS: Record<string, string> = { win32: "Windows", linux: "Linux", darwin: "MacOS" };

const openOutside = (url: string) =>
  void import("../../platform/opener").then((o) => o.openUrl(url)).catch(() => undefined);

export function DependencyStatusRow({
  label,
  installed,
  needsUpdate,
  onInstall,
  children,
}: {
  label: string;
  installed: boolean;
  needsUpdate?: boolean;
  onInstall: () => void;
  children?: ReactNode;
}) {
  return (
    <div data-testid="dependency-status" style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap" }}>
      <Text variant="mediumSemiBold">{`${label} Automation Dependencies:`}</Text>
      {installed ? (
        <>
          <Icon name="action-tick" color="codeGreen" />
          <Text variant="medium">{needsUpdate ? "Needs Update" : "Installed"}</Text>
        </>
      ) : (
        <>
          <Icon name="action-warning" color="codeOrange" />
          <Text variant="medium">Not Installed</Text>
          <Button variant={ButtonVariant.primary} text="Install" dataTestId="install-mobile" onClick={onInstall} />
          <Text variant="small" codeVariant="codeGrey">
            {`${label} dependencies need to be installed to get access to ${label} devices and emulators.`}
          </Text>
        </>
      )}
      <span style={{ flex: 1 }} />
      {children}
    </div>
  );
}

function Notice({ title, text, action }: { title: string; text: string; action?: ReactNode }) {
  const palette = useTheme();
  return (
    <div
      style={{
        display: "flex",
        alignItems: "center",
        gap: 10,
        padding: 8,
        border: `1px solid ${palette.lineGrey}`,
        borderRadius: 6,
      }}
    >
      <Icon name="action-warning" color="codeOrange" />
      <div style={{ display: "flex", flexDirection: "column", flex: 1 }}>
        <Text variant="mediumSemiBold">{title}</Text>
        <Text variant="small" codeVariant="codeGrey">
          {text}
        </Text>
      </div>
      {action}
    </div>
  );
}

export default function DeviceManager() {
  const m = useDeviceManager();
  const { runner, pref, host, tab, setTab, load, dialog, setDialog, busy, setBusy, error, setError } = m;
  const { optionsOpen, setOptionsOpen, reload } = m;

  if (load.kind === "loading" || !pref || !host || !runner)
    return (
      <div data-testid="device-manager" style={{ padding: 24 }}>
        <Spinner label="Fetching details..." />
      </div>
    );
  if (load.kind === "error")
    return (
      <div data-testid="device-manager" style={{ padding: 16, display: "flex", flexDirection: "column", gap: 8 }}>
        <MessageBar type="error">{load.text}</MessageBar>
        <div>
          <Button variant={ButtonVariant.secondary} text="Refresh" onClick={() => void reload()} />
        </div>
      </div>
    );
  const deps = load.deps;
  const installOs = pref.os.includes("android") ? "android" : "ios";
  const installed = deps.appium === true && deps.java === true;
  const needsUpdate = deps.android?.sdk?.sdkmanager === "update";
  const open = (d: Dialog) => setDialog(d);
  const done = () => {
    setDialog(undefined);
    void reload();
  };

  const start = async (os: string, e: AndroidEmulator | IosDevice) => {
    const key = os === "ios" ? ((e as IosDevice).id ?? "") : (e.name ?? "");
    setBusy(e.name);
    const r = await startEmulator(runner, os, key);
    setBusy(undefined);
    if (!r.success) setError(r.error);
    void reload();
  };
  const remove = async (os: string, e: AndroidEmulator | IosDevice) => {
    setDialog(undefined);
    setBusy(e.name);
    const r = await deleteEmulator(runner, os, os === "ios" ? ((e as IosDevice).id ?? "") : (e.name ?? ""));
    setBusy(undefined);
    if (!r.success) setError(r.error);
    void reload();
  };

  return (
    <div
      data-testid="device-manager"
      style={{ padding: "8px 16px", display: "flex", flexDirection: "column", gap: 12 }}
    >
      <DependencyStatusRow
        label="Mobile"
        installed={installed}
        needsUpdate={needsUpdate}
        onInstall={() => open({ kind: "install", os: installOs, presets: [Presets.EXECUTION] })}
      >
        <span style={{ position: "relative" }}>
          <Button variant={ButtonVariant.secondary} text="Options" onClick={() => setOptionsOpen(!optionsOpen)} />
          {optionsOpen && (
            <div style={{ position: "absolute", right: 0, top: 34, zIndex: 5 }}>
              <Button
                variant={ButtonVariant.secondary}
                text="Reset Mobile Libraries"
                onClick={() => {
                  setOptionsOpen(false);
                  open({ kind: "reset" });
                }}
              />
            </div>
          )}
        </span>
        <Button
          variant={ButtonVariant.secondary}
          text="Refresh"
          dataTestId="device-manager-refresh"
          onClick={() => void reload()}
        />
      </DependencyStatusRow>
      {error && (
        <MessageBar type="error" onDismiss={() => setError("")}>
          {error}
        </MessageBar>
      )}
      {deps.appium ? (
        <>
          <OsTabs currentTab={tab} setCurrentTab={setTab} allowedOs={pref.os} />
          {tab === "android" ? (
            <AndroidPanel deps={deps} host={host} open={open} busy={busy} onStart={(e) => void start("android", e)} />
          ) : (
            <IosPanel deps={deps} host={host} open={open} busy={busy} onStart={(e) => void start("ios", e)} />
          )}
        </>
      ) : (
        <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <Text variant="medium">If mobile dependencies are already installed, please reload!</Text>
          <Button variant={ButtonVariant.secondary} text="Reload" onClick={() => void reload()} />
        </div>
      )}
      <DeviceManagerDialogs
        dialog={dialog}
        deps={deps}
        pref={pref}
        runner={runner}
        onDone={done}
        onClose={() => setDialog(undefined)}
        onError={setError}
        reload={reload}
        onRemove={(os, e) => void remove(os, e)}
      />
    </div>
  );
}

/** What the two platforms' device sections say and link to. */
const DEVICE_SECTIONS = {
  android: {
    connectHelp: [
      "To use connected device, please follow the below:",
      "1. Enable Developer mode",
      "2. Turn On 'USB Debugging' under Developer Settings",
      "3. Check 'Always allow' and tap 'OK' in 'Allow USB Debugging' popup that appears",
      "4. Turn On 'Disable permission monitoring' under Developer Settings -> Apps Section. You might want to restart your phone for this settings to take effect.",
    ],
    connectDoc: DocPage.ANDROID_CONNECT_DEVICE,
    noDevices: "No connected devices / running emulators",
    emulators: "Emulators:",
    add: "+ Add Emulator",
    addTestId: "add-emulator" as string | undefined,
    noEmulators: "No Emulators available",
  },
  ios: {
    connectHelp: ["To use connected device, Click Trust the computer on your iOS device"],
    connectDoc: DocPage.IOS_CONNECT_DEVICE,
    noDevices: "No connected devices / running simulators",
    emulators: "Simulators:",
    add: "+ Add Simulator",
    addTestId: undefined as string | undefined,
    noEmulators: "No Simulators available",
  },
};

/** Attached devices, then the emulators (simulators) with their add button; `children` stand between. */
function DeviceSection(p: {
  os: keyof typeof DEVICE_SECTIONS;
  devices: (AndroidDevice | IosDevice)[];
  emulators: (AndroidEmulator | IosDevice)[];
  addDisabled?: boolean;
  open: (d: Dialog) => void;
  busy?: string;
  onStart: (e: AndroidEmulator | IosDevice) => void;
  children?: ReactNode;
}) {
  const w = DEVICE_SECTIONS[p.os];
  return (
    <>
      <span style={{ display: "inline-flex", gap: 6, alignItems: "center" }}>
        <Text variant="mediumSemiBold">Attached Devices:</Text>
        <InfoTooltip messages={w.connectHelp} link={docsUrlOf(w.connectDoc)} onOpenLink={openOutside} />
      </span>
      {p.devices.length > 0 ? (
        <DeviceTable os={p.os} devices={p.devices} />
      ) : (
        <Text variant="small" codeVariant="codeGrey">
          {w.noDevices}
        </Text>
      )}
      {p.children}
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <Text variant="mediumSemiBold">{w.emulators}</Text>
        <Button
          variant={ButtonVariant.action2}
          text={w.add}
          dataTestId={w.addTestId}
          disabled={p.addDisabled}
          onClick={() => p.open({ kind: "add", os: p.os })}
        />
      </div>
      {p.emulators.length > 0 ? (
        <EmulatorTable
          os={p.os}
          emulators={p.emulators}
          busy={p.busy}
          onStart={p.onStart}
          onRemove={(e) => p.open({ kind: "remove", os: p.os, emulator: e })}
        />
      ) : (
        <Text variant="small" codeVariant="codeGrey">
          {w.noEmulators}
        </Text>
      )}
    </>
  );
}

function AndroidPanel(p: {
  deps: MobileDependencies;
  host: HostFacts;
  open: (d: Dialog) => void;
  busy?: string;
  onStart: (e: AndroidEmulator) => void;
}) {
  const tool = androidToolStatus(p.deps);
  const sdks = installedAndroidSdks(p.deps);
  const drivers = p.deps.appium_drivers?.android === true;
  const emulators = p.deps.android?.emulators ?? [];
  const devices = p.deps.android?.devices ?? [];
  const manage = () => p.open({ kind: "install", os: "android", presets: [] });
  return (
    <div data-testid="android-panel" style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      {tool === "ok" && sdks.length > 0 && (
        <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <Text variant="medium">
            {`Installed tools for Android ${sdks.map((s) => androidVersionOfSdk(s)?.version ?? "unknown").join(", ")}`}
          </Text>
          <Button variant={ButtonVariant.action2} text="Manage" onClick={manage} />
        </div>
      )}
      {(tool === "missing" || !drivers) && (
        <Notice
          title="Android libraries"
          text="Install Android Libraries to access devices and emulators"
          action={
            <Button
              text="Install"
              onClick={() => p.open({ kind: "install", os: "android", presets: [Presets.EXECUTION] })}
            />
          }
        />
      )}
      {tool === "update" && (
        <Notice
          title="Android Library update is required"
          text=""
          action={
            <Button
              text="Update"
              onClick={() => p.open({ kind: "install", os: "android", presets: [Presets.UPDATE], update: true })}
            />
          }
        />
      )}
      {tool !== "missing" && sdks.length === 0 && (
        <Notice
          title="Android platforms"
          text="Install at least one Android Platform version to manage emulators"
          action={<Button variant={ButtonVariant.secondary} text="Install" onClick={manage} />}
        />
      )}
      {tool !== "missing" && (
        <DeviceSection
          os="android"
          devices={devices}
          emulators={emulators}
          open={p.open}
          busy={p.busy}
          onStart={(e) => p.onStart(e as AndroidEmulator)}
        >
          {(p.host.arch === "x86" || p.host.arch === "x86_64") && (
            <span>
              <Text variant="small" codeVariant="codeOrange">
                {`Android emulators might not work properly on ${p.host.arch} ${PLATFORM_WORDS[p.host.platform] ?? p.host.platform} systems due to mismatched CPU architecture.  Please refer `}
              </Text>
              <Link
                onClick={() =>
                  void import("../../platform/opener").then((o) =>
                    o.openUrl("https://developer.android.com/studio/run/emulator-troubleshooting"),
                  )
                }
              >
                here
              </Link>
              <Text variant="small" codeVariant="codeOrange">
                {" for more details on common issues."}
              </Text>
            </span>
          )}
        </DeviceSection>
      )}
    </div>
  );
}

function IosPanel(p: {
  deps: MobileDependencies;
  host: HostFacts;
  open: (d: Dialog) => void;
  busy?: string;
  onStart: (e: IosDevice) => void;
}) {
  if (p.host.platform !== "darwin")
    return (
      <div data-testid="ios-panel">
        <Text variant="medium">iOS devices and emulators are available in macOS only!</Text>
      </div>
    );
  const x = p.deps.ios?.xcode ?? {};
  const runtimes = p.deps.ios?.runtimes ?? [];
  const devices = p.deps.ios?.devices ?? [];
  const simulators = devices.filter((d) => d.simulator);
  const xcodeReady = x.xcode === true && x.license === true;
  return (
    <div data-testid="ios-panel" style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      {!p.deps.appium_drivers?.ios && (
        <Notice
          title="Install mobile automation Libraries"
          text=""
          action={
            <Button
              text="Install"
              onClick={() => p.open({ kind: "install", os: "ios", presets: [Presets.EXECUTION] })}
            />
          }
        />
      )}
      {!xcodeReady && (
        <div style={{ display: "flex", flexDirection: "column" }}>
          <Text variant="mediumSemiBold">Setup Xcode to run test on your iOS devices and simulators!</Text>
          {!x.xcode && <Text variant="medium">{"  - Install Xcode from App Store"}</Text>}
          <Text variant="medium">{"  - Open Xcode and agree the Terms and License Agreement"}</Text>
        </div>
      )}
      {runtimes.length === 0 ? (
        <>
          <Notice title="iOS platforms" text="Install at least one iOS runtime from Xcode to create simulators" />
          <div style={{ display: "flex", flexDirection: "column" }}>
            {[
              "To install iOS runtimes:",
              "1. Open Xcode",
              "2. Xcode menu -> Settings -> Components",
              "3. Add the latest iOS runtime version available",
              "4. For other versions click on '+' icon at bottom -> iOS -> Download the desired version",
            ].map((l) => (
              <Text key={l} variant="small">
                {l}
              </Text>
            ))}
            <span>
              <Link onClick={() => openOutside(docsUrlOf(DocPage.IOS_INSTALL_RUNTIMES))}>Learn more</Link>
            </span>
          </div>
        </>
      ) : (
        <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap" }}>
          <Text variant="medium">{`Installed iOS runtimes ${runtimes.map((r) => r.version ?? r.name ?? r.id).join(", ")}`}</Text>
          <Button
            variant={ButtonVariant.action2}
            text="Setup WebDriverAgent for iOS real device automation"
            onClick={() => p.open({ kind: "wda" })}
          />
        </div>
      )}
      {xcodeReady && (
        <DeviceSection
          os="ios"
          devices={devices.filter((d) => d.running)}
          emulators={simulators}
          addDisabled={runtimes.length === 0}
          open={p.open}
          busy={p.busy}
          onStart={(e) => p.onStart(e as IosDevice)}
        />
      )}
    </div>
  );
}
