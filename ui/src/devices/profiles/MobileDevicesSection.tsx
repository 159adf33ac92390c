// "Mobile Devices:" of the profile form: any device, selected devices or a device cloud.
import { DeviceSelection, deviceSelectionLabels, setDeviceSelection } from "../../core/runProfileForm";
import type { RunProfile } from "../../core/runProfiles";
import { ChoiceGroup, Spinner, Text } from "../../kit";
import { DeviceCloudSlots, MissingDeviceFallback, SelectedDeviceSlots } from "./MobileDeviceSlots";
import { useMobileDevices } from "./useMobileDevices";

export function MobileDevicesSection({
  profile: p,
  onChange,
}: {
  profile: RunProfile;
  onChange: (p: RunProfile) => void;
}) {
  const f = useMobileDevices(p, onChange);
  const { os, word, md, pref } = f;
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
      {md.type === DeviceSelection.SELECTED_DEVICES && pref && <SelectedDeviceSlots f={f} />}
      {md.type !== DeviceSelection.DEVICE_CLOUD && <MissingDeviceFallback f={f} />}
      {md.type === DeviceSelection.DEVICE_CLOUD && <DeviceCloudSlots f={f} />}
      <Text variant="small" codeVariant="codeGrey">
        {`You can create or manage ${word.toLowerCase()} / connected devices in Device Manager under Environments`}
      </Text>
    </div>
  );
}
