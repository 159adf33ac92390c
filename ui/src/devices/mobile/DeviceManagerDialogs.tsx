// The Device Manager's dialogs over its panels: installing libraries, adding an emulator, the
// WebDriverAgent steps, and the confirmations of a reset and of a removal.
import { cleanMobileDependencies, type MobileRunnerPort } from "../../core/mobile/runner";
import type { AndroidEmulator, IosDevice, MobileAppPreference, MobileDependencies } from "../../core/mobile/vocabulary";
import { ConfirmDialog } from "../../kit";
import { AddEmulatorDialog, MobileInstallDialog, WebDriverAgentDialog } from "./DeviceDialogs";
import type { Dialog } from "./useDeviceManager";

export function DeviceManagerDialogs({
  dialog,
  deps,
  pref,
  runner,
  onDone,
  onClose,
  onError,
  reload,
  onRemove,
}: {
  dialog: Dialog | undefined;
  deps: MobileDependencies;
  pref: MobileAppPreference;
  runner: MobileRunnerPort;
  onDone: () => void;
  onClose: () => void;
  onError: (text: string) => void;
  reload: () => Promise<void>;
  onRemove: (os: string, e: AndroidEmulator | IosDevice) => void;
}) {
  return (
    <>
      {dialog?.kind === "install" && (
        <MobileInstallDialog
          os={dialog.os}
          deps={deps}
          presets={dialog.presets}
          update={dialog.update}
          pref={pref}
          runner={runner}
          onDone={onDone}
          onDismiss={onClose}
        />
      )}
      {dialog?.kind === "add" && (
        <AddEmulatorDialog
          os={dialog.os}
          deps={deps}
          pref={pref}
          runner={runner}
          existing={
            dialog.os === "ios"
              ? (deps.ios?.devices ?? []).filter((d) => d.simulator).map((d) => d.name ?? "")
              : (deps.android?.emulators ?? []).map((e) => e.name)
          }
          onDone={onDone}
          onDismiss={onClose}
        />
      )}
      {dialog?.kind === "wda" && <WebDriverAgentDialog runner={runner} onDismiss={onClose} />}
      {dialog?.kind === "reset" && (
        <ConfirmDialog
          message="All downloaded dependencies will be reset. You will need to download all the dependencies again to use Mobile Automation"
          action="Reset"
          isActionRed
          onCancel={onClose}
          onConfirm={() => {
            onClose();
            void cleanMobileDependencies(runner, "all").then((r) => {
              if (!r.success) onError(r.error);
              void reload();
            });
          }}
        />
      )}
      {dialog?.kind === "remove" && (
        <ConfirmDialog
          message={
            dialog.emulator.running
              ? `Are you sure you want to remove the emulator ${dialog.emulator.name} ?  The Emulator is running, any active tests using the emulator might be impacted!  Changes can't be undone.`
              : `Are you sure you want to remove the emulator ${dialog.emulator.name} ? Changes can't be undone.`
          }
          action="Remove"
          isActionRed
          onCancel={onClose}
          onConfirm={() => onRemove(dialog.os, dialog.emulator)}
        />
      )}
    </>
  );
}
