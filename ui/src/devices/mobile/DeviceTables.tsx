// The Device Manager's tables: attached devices and the emulators (simulators) of the machine.
import type { ReactNode } from "react";
import {
  type AndroidDevice,
  type AndroidEmulator,
  type IosDevice,
  androidModelName,
  androidVersionOfSdk,
} from "../../core/mobile/vocabulary";
import { Button, ButtonVariant, InfoTooltip, Text, useTheme } from "../../kit";

const unknown = (v: unknown) => (typeof v === "string" && v !== "" ? v : typeof v === "number" ? String(v) : "unknown");
export const androidVersionText = (sdk: unknown) => androidVersionOfSdk(sdk)?.version ?? unknown(sdk);

function Table({ head, rows, testId }: { head: string[]; rows: ReactNode[][]; testId: string }) {
  const palette = useTheme();
  const cell = { padding: "4px 10px", borderBottom: `1px solid ${palette.lineGrey}`, textAlign: "left" as const };
  return (
    <table data-testid={testId} style={{ borderCollapse: "collapse", width: "100%" }}>
      <thead>
        <tr>
          {head.map((h, i) => (
            <th key={i} style={cell}>
              <Text variant="smallSemiBold">{h}</Text>
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((r, i) => (
          <tr key={i} data-testid={`${testId}-row`}>
            {r.map((c, j) => (
              <td key={j} style={cell}>
                {typeof c === "string" ? <Text variant="small">{c}</Text> : c}
              </td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function Copyable({ text }: { text: string }) {
  return (
    <span style={{ display: "inline-flex", gap: 4, alignItems: "center" }}>
      <Text variant="small">{text}</Text>
      {text !== "unknown" && (
        <Button
          variant={ButtonVariant.icon2}
          tooltip="Copy"
          iconProps={{ name: "action-add-file", size: 12 }}
          onClick={() => void import("../../platform/clipboard").then((c) => c.writeText(text))}
        />
      )}
    </span>
  );
}

export function DeviceTable({ os, devices }: { os: string; devices: (AndroidDevice | IosDevice)[] }) {
  if (os === "ios") {
    const rows = (devices as IosDevice[]).map((d) => [
      <Copyable key="id" text={unknown(d.id)} />,
      <Copyable key="n" text={unknown(d.name)} />,
      unknown(d.os_version),
      d.simulator ? "Simulator" : "Device",
      unknown(d.model_name),
    ]);
    return <Table testId="device-table" head={["ID", "Name", "iOS Version", "Type", "Model"]} rows={rows} />;
  }
  const rows = (devices as AndroidDevice[]).map((d) => [
    <Copyable key="id" text={unknown(d.id)} />,
    <Copyable key="n" text={unknown(d.name)} />,
    androidVersionText(d.sdk_version),
    d.emulator ? "Emulator" : "Device",
    d.authorised === false ? "Unauthorised" : "Connected",
  ]);
  return <Table testId="device-table" head={["ID", "Name", "Android Version", "Type", "Status"]} rows={rows} />;
}

export function EmulatorTable({
  os,
  emulators,
  onStart,
  onRemove,
  busy,
}: {
  os: string;
  emulators: (AndroidEmulator | IosDevice)[];
  onStart: (e: AndroidEmulator | IosDevice) => void;
  onRemove: (e: AndroidEmulator | IosDevice) => void;
  busy?: string;
}) {
  const ios = os === "ios";
  const status = (e: AndroidEmulator | IosDevice) => (
    <span style={{ display: "inline-flex", gap: 6, alignItems: "center" }}>
      <Text variant="small" codeVariant={e.running ? "codeGreen" : "codeGrey"}>
        {e.running ? "Running" : "Stopped"}
      </Text>
      {e.running ? (
        <InfoTooltip
          messages={[
            ios
              ? "You can use the siumulator to run the tests. Smulator can be stopped directly after you are done."
              : "You can use the emulator to run the tests. Emulator can be stopped directly after you are done.",
          ]}
        />
      ) : (
        <Button
          variant={ButtonVariant.action2}
          text={busy === e.name ? "Starting..." : "Start"}
          disabled={busy !== undefined}
          onClick={() => onStart(e)}
        />
      )}
      <Button variant={ButtonVariant.action2} text="remove" disabled={busy !== undefined} onClick={() => onRemove(e)} />
    </span>
  );
  if (ios) {
    const rows = (emulators as IosDevice[]).map((e) => [
      unknown(e.name),
      unknown(e.id),
      unknown(e.model_name),
      unknown(e.os_version),
      status(e),
    ]);
    return <Table testId="emulator-table" head={["Name", "Id", "Model", "iOS Version", "Status"]} rows={rows} />;
  }
  const rows = (emulators as AndroidEmulator[]).map((e) => [
    unknown(e.name),
    androidModelName(e.device_name),
    androidVersionText(e.sdk_version),
    status(e),
  ]);
  return <Table testId="emulator-table" head={["Name", "Device Layout", "Android Version", "Status"]} rows={rows} />;
}
