// The three ways of "Mobile Devices:": slots for selected devices, the fallback for missing
// devices, and the devices of a device cloud.
import { useState } from "react";
import { FileType } from "../../core/fileTypes";
import { type CloudDevice, deviceCloudPath } from "../../core/mobile/deviceCloud";
import { type DeviceSlot, deviceSlotError, setDeviceCloud, setDeviceSlot } from "../../core/runProfileForm";
import { Dropdown, InfoTooltip, Link, OsIcon, Text, TextInput, Toggle, useTheme, useChangeEffect } from "../../kit";
import { Row } from "./FormRow";
import { SearchPicker } from "./SearchPicker";
import type { MobileDevicesForm } from "./useMobileDevices";

/** One row per parallel run: real device or emulator (simulator), and the toggle to start missing ones. */
export function SelectedDeviceSlots({ f }: { f: MobileDevicesForm }) {
  const { p, onChange, ios, os, single, word, md, runs, fallback, setMd, defaultModel, defaultVersion } = f;
  const { modelOptions, versionOptions } = f;
  return (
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
  );
}

/** Whether missing devices are created, and with which model and version. */
export function MissingDeviceFallback({ f }: { f: MobileDevicesForm }) {
  const { word, single, md, fallback, setMd, defaultModel, defaultVersion, modelOptions, versionOptions } = f;
  return (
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
  );
}

/** The device cloud to use and a device of it per parallel run. */
export function DeviceCloudSlots({ f }: { f: MobileDevicesForm }) {
  const palette = useTheme();
  const { p, onChange, project, os, md, runs, clouds, connection, cloudDevices, cloudError, cloudOptions, openFile } =
    f;
  return (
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
