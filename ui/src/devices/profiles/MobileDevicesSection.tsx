// "Mobile Devices:" of the profile form: any device, selected devices or a device cloud.
import { useEffect, useMemo, useState } from "react";
import { FileType } from "../../core/fileTypes";
import {
  type CloudDevice,
  type DeviceCloudConnection,
  deviceCloudPath,
  listDeviceCloudDevices,
  readDeviceClouds,
} from "../../core/mobile/deviceCloud";
import { checkMobileDependencies } from "../../core/mobile/runner";
import {
  AndroidDeviceModels,
  AndroidVersions,
  type IosModel,
  type IosRuntime,
  androidVersionLabel,
} from "../../core/mobile/vocabulary";
import {
  DeviceSelection,
  type DeviceSlot,
  deviceSelectionLabels,
  deviceSlotError,
  mobileDevicesOf,
  setDeviceCloud,
  setDeviceSelection,
  setDeviceSlot,
} from "../../core/runProfileForm";
import type { RunProfile } from "../../core/runProfiles";
import {
  ChoiceGroup,
  Dropdown,
  InfoTooltip,
  Link,
  OsIcon,
  Spinner,
  Text,
  TextInput,
  Toggle,
  useTheme,
  useChangeEffect,
} from "../../kit";
import { hostFacts } from "../host";
import { useMobilePreference } from "../projectData";
import { useMobileRunner } from "../runnerPort";
import { useFileOpen, useProject, useProjectFs } from "../../workspace";
import { Row } from "./FormRow";
import { SearchPicker } from "./SearchPicker";

/** The iOS models and runtimes the mobile setup check reports; only macOS has them. */
function useIosCatalogue(wanted: boolean): { models: IosModel[]; runtimes: IosRuntime[] } {
  const runner = useMobileRunner();
  const [cat, setCat] = useState<{ models: IosModel[]; runtimes: IosRuntime[] }>({ models: [], runtimes: [] });
  useEffect(() => {
    if (!wanted || !runner) return;
    let live = true;
    void hostFacts().then(async (h) => {
      if (h.platform !== "darwin") return;
      const r = await checkMobileDependencies(runner, "ios");
      if (live && r.success) setCat({ models: r.data.ios?.models ?? [], runtimes: r.data.ios?.runtimes ?? [] });
    });
    return () => {
      live = false;
    };
  }, [wanted, runner]);
  return cat;
}

export function MobileDevicesSection({
  profile: p,
  onChange,
}: {
  profile: RunProfile;
  onChange: (p: RunProfile) => void;
}) {
  const palette = useTheme();
  const pfs = useProjectFs();
  const project = useProject();
  const { onFileOpen } = useFileOpen();
  const pref = useMobilePreference();
  const os = p.mobileOs ?? "android";
  const ios = os === "ios";
  const word = ios ? "Simulators" : "Emulators";
  const single = ios ? "Simulator" : "Emulator";
  const md = mobileDevicesOf(p);
  const runs = Math.max(1, p.parallelism ?? 1);
  const [clouds, setClouds] = useState<DeviceCloudConnection[] | undefined>(undefined);
  const [cloudDevices, setCloudDevices] = useState<CloudDevice[]>([]);
  const [cloudError, setCloudError] = useState("");
  const iosCat = useIosCatalogue(ios && md.type !== DeviceSelection.DEVICE_CLOUD);

  useEffect(() => {
    if (pfs && md.type === DeviceSelection.DEVICE_CLOUD)
      void readDeviceClouds(pfs, deviceCloudPath(project.path)).then((r) => setClouds(r.success ? r.data : []));
  }, [pfs, project.path, md.type]);

  const connection = clouds?.find((c) => c.name === md.deviceCloud);
  useEffect(() => {
    setCloudDevices([]);
    setCloudError("");
    if (!pfs || !connection) return;
    let live = true;
    void listDeviceCloudDevices(pfs.env.commands, connection.type, connection.config, os).then((r) => {
      if (!live) return;
      if (r.success) setCloudDevices(r.data);
      else setCloudError(r.error);
    });
    return () => {
      live = false;
    };
  }, [pfs, connection, os]);

  const cloudOptions = useMemo(
    () =>
      cloudDevices.map((d) => ({
        key: d.id,
        text: `${d.name} ${(ios ? d.iosVersion : d.androidVersion) ?? ""}`.trim(),
      })),
    [cloudDevices, ios],
  );
  const setMd = (next: typeof md) => onChange({ ...p, mobileDevices: { ...next } });
  const fallback = md.fallback ?? {};
  const defaultModel = ios ? pref?.ios.defaultSimulator : pref?.android.defaultEmulator;
  const defaultVersion = ios ? pref?.ios.defaultVersion : pref?.android.defaultVersion;
  const modelOptions = ios
    ? iosCat.models.map((m) => ({ key: m.id, text: m.name ?? "iPhone" }))
    : AndroidDeviceModels.map((m) => ({ key: m.id, text: m.name }));
  const versionOptions = ios
    ? iosCat.runtimes.map((r) => ({ key: r.id, text: r.name ?? "iOS" }))
    : AndroidVersions.map((v) => ({ key: v.version, text: androidVersionLabel(v) }));
  const openFile = (path: string, type: FileType, name: string) => onFileOpen({ name, path, type });

  return (
    <div data-testid="mobile-devices" style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <Text variant="mediumSemiBold">Mobile Devices:</Text>
      <ChoiceGroup
        items={deviceSelectionLabels(os).map((l) => ({ key: l.key, label: l.label }))}
        selectedItem={md.type}
        onselectionchange={(t) => onChange(setDeviceSelection(p, t as DeviceSelection))}
      />
      {/* A slot made a simulator or emulator takes the preference's defaults: none is shown before they are read. */}
      {md.type === DeviceSelection.SELECTED_DEVICES && !pref && <Spinner label="Loading..." />}
      {md.type === DeviceSelection.SELECTED_DEVICES && pref && (
        <>
          <div
            data-testid="device-slots"
            style={{ display: "grid", gridTemplateColumns: "130px 1fr 1fr 1fr 1fr", gap: 6, alignItems: "start" }}
          >
            {["Type", "Name", "Id", `${single} model`, "OS Version"].map((h) => (
              <Text key={h} variant="smallSemiBold">
                {h}
              </Text>
            ))}
            {Array.from({ length: runs }, (_, i) => {
              const slot: DeviceSlot = md.devices?.[i] ?? { name: "" };
              const emu = ios ? slot.simulator === true : slot.emulator === true;
              const put = (s: DeviceSlot) => onChange(setDeviceSlot(p, i, s));
              const error = deviceSlotError(slot, os);
              const androidEmu = !ios && emu;
              return (
                <DeviceSlotRow
                  key={i}
                  slot={slot}
                  emu={emu}
                  single={single}
                  androidEmu={androidEmu}
                  error={error}
                  modelOptions={modelOptions}
                  versionOptions={versionOptions}
                  ios={ios}
                  onType={(isEmu) =>
                    put(
                      isEmu
                        ? ios
                          ? {
                              ...slot,
                              simulator: true,
                              model: slot.model ?? defaultModel,
                              iosVersion: slot.iosVersion ?? defaultVersion,
                            }
                          : {
                              ...slot,
                              emulator: true,
                              device: slot.device ?? defaultModel,
                              androidVersion: slot.androidVersion ?? defaultVersion,
                            }
                        : ios
                          ? { name: slot.name, id: slot.id, simulator: false }
                          : { name: slot.name, id: slot.id, emulator: false },
                    )
                  }
                  onSlot={put}
                />
              );
            })}
          </div>
          <Row
            label={
              <span style={{ display: "inline-flex", gap: 4, alignItems: "center" }}>
                <Text variant="medium">{`Use Running devices / Start ${word} for missing devices:`}</Text>
                <InfoTooltip
                  messages={[
                    `When the number of devices available are less than number of parallel runs, ${word.toLowerCase()} available in the system will be started and used.`,
                  ]}
                />
              </span>
            }
          >
            <Toggle
              checked={fallback.startEmulators === true}
              onToggle={(startEmulators) => setMd({ ...md, fallback: { ...fallback, startEmulators } })}
            />
          </Row>
        </>
      )}
      {md.type !== DeviceSelection.DEVICE_CLOUD && (
        <>
          <Row
            label={
              <span style={{ display: "inline-flex", gap: 4, alignItems: "center" }}>
                <Text variant="medium">{`Create ${word} for missing devices:`}</Text>
                <InfoTooltip
                  messages={[
                    `When the number of devices available are less than number of parallel runs, new ${word.toLowerCase()} will be created with the given configuration`,
                  ]}
                />
              </span>
            }
          >
            <Toggle
              checked={fallback.createEmulators === true}
              onToggle={(createEmulators) => setMd({ ...md, fallback: { ...fallback, createEmulators } })}
            />
          </Row>
          {fallback.createEmulators && (
            <div style={{ display: "flex", gap: 16, paddingLeft: 12 }}>
              <Row label={`${single}:`}>
                <Dropdown
                  width={200}
                  current={fallback.device ?? defaultModel}
                  optionValues={modelOptions}
                  onOptionChange={(device) => setMd({ ...md, fallback: { ...fallback, device } })}
                />
              </Row>
              <Row label="OS Version:">
                <Dropdown
                  width={220}
                  current={fallback.version ?? defaultVersion}
                  optionValues={versionOptions}
                  onOptionChange={(version) => setMd({ ...md, fallback: { ...fallback, version } })}
                />
              </Row>
            </div>
          )}
        </>
      )}
      {md.type === DeviceSelection.DEVICE_CLOUD && (
        <div data-testid="device-cloud-slots" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
          {clouds === undefined ? (
            <Text variant="small">Loading...</Text>
          ) : clouds.length === 0 ? (
            <span>
              <Text variant="medium">No Device Cloud Settings present! Add Settings in </Text>
              <Link onClick={() => openFile(deviceCloudPath(project.path), FileType.DEVICE_CLOUD, "Device Cloud")}>
                Environments &gt; Device Cloud
              </Link>
            </span>
          ) : (
            <>
              <Row label="Device cloud:">
                <div style={{ border: md.deviceCloud ? undefined : `1px solid ${palette.errorRed}`, borderRadius: 4 }}>
                  <Dropdown
                    width={240}
                    placeholder="Pick the device cloud to use"
                    current={md.deviceCloud}
                    options={clouds.map((c) => c.name)}
                    onOptionChange={(name) => onChange(setDeviceCloud(p, name))}
                  />
                </div>
              </Row>
              {connection && (
                <>
                  <Text variant="mediumSemiBold">Devices:</Text>
                  {cloudError && (
                    <Text variant="small" codeVariant="codeRed">
                      {cloudError}
                    </Text>
                  )}
                  {Array.from({ length: runs }, (_, i) => {
                    const slot = md.devices?.[i] as (CloudDevice & { name?: string }) | undefined;
                    return (
                      <Row key={i} label={`${i + 1}:`}>
                        <SearchPicker
                          width={300}
                          testId="cloud-device-picker"
                          placeholder="Any"
                          current={slot?.id ?? ""}
                          options={cloudOptions}
                          onPick={(id) => {
                            const d = cloudDevices.find((x) => x.id === id);
                            onChange(setDeviceSlot(p, i, d ? { ...d } : { name: "" }));
                          }}
                        />
                        <OsIcon os={os} />
                      </Row>
                    );
                  })}
                </>
              )}
            </>
          )}
        </div>
      )}
      <Text variant="small" codeVariant="codeGrey">
        {`You can create or manage ${word.toLowerCase()} / connected devices in Device Manager under Environments`}
      </Text>
    </div>
  );
}

function DeviceSlotRow(props: {
  slot: DeviceSlot;
  emu: boolean;
  single: string;
  androidEmu: boolean;
  error: string | undefined;
  modelOptions: { key: string; text: string }[];
  versionOptions: { key: string; text: string }[];
  ios: boolean;
  onType: (emu: boolean) => void;
  onSlot: (s: DeviceSlot) => void;
}) {
  const { slot, emu, single, androidEmu, error, ios, onSlot } = props;
  const [name, setName] = useState(slot.name ?? "");
  const [id, setId] = useState(slot.id ?? "");
  useChangeEffect(() => setName(slot.name ?? ""), [slot.name]);
  useChangeEffect(() => setId(slot.id ?? ""), [slot.id]);
  return (
    <>
      <Dropdown
        current={emu ? "emu" : "real"}
        optionValues={[
          { key: "emu", text: single },
          { key: "real", text: "Real Device" },
        ]}
        onOptionChange={(k) => props.onType(k === "emu")}
      />
      <TextInput
        value={name}
        placeHolder={androidEmu ? "Name" : "Name (optional)"}
        onChange={setName}
        onBlur={(v) => v !== (slot.name ?? "") && onSlot({ ...slot, name: v })}
        error={androidEmu && error ? error : undefined}
      />
      {androidEmu ? (
        <Text variant="medium">n/a</Text>
      ) : (
        <TextInput
          value={id}
          placeHolder="Id"
          onChange={setId}
          onBlur={(v) => v !== (slot.id ?? "") && onSlot({ ...slot, id: v })}
          error={error}
        />
      )}
      {emu ? (
        <Dropdown
          current={ios ? slot.model : slot.device}
          optionValues={props.modelOptions}
          onOptionChange={(m) => onSlot(ios ? { ...slot, model: m } : { ...slot, device: m })}
        />
      ) : (
        <span />
      )}
      {emu ? (
        <Dropdown
          current={ios ? slot.iosVersion : slot.androidVersion}
          optionValues={props.versionOptions}
          onOptionChange={(v) => onSlot(ios ? { ...slot, iosVersion: v } : { ...slot, androidVersion: v })}
        />
      ) : (
        <span />
      )}
    </>
  );
}
