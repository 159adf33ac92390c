// The dialog of a footer item or a modal section of the navigation.
import { useContext } from "react";
import type { ProjectConfig } from "../../core/project";
import { MessageBar } from "../../kit";
import { ReloadVersionContext } from "../contexts";
import { DialogFrame } from "../../kit/DialogFrame";
import { AccountScreen } from "../settings/AccountDialog";
import { ProjectPreferencesScreen } from "../settings/ProjectPreferencesDialog";
import { SettingsScreen } from "../settings/SettingsDialog";
import { slots } from "../slots";
import { ResourceFilesScreen } from "./ResourceFiles";
import { StorageStatesScreen } from "./StorageStates";

const GIT_DIALOGS = ["git-branch", "git-pr", "git-history", "git-discard", "git-discard-file"];

export default function NavItemDialog({
  item,
  project,
  onClose,
}: {
  item: { id: string; label: string; payload?: unknown };
  project: ProjectConfig;
  onClose: () => void;
}) {
  const { setReloadVersion } = useContext(ReloadVersionContext);
  if (GIT_DIALOGS.includes(item.id)) return <slots.GitDialog id={item.id} payload={item.payload} onClose={onClose} />;
  const large = item.id === "project-preferences" || item.id === "settings" || item.id === "import-test-case";
  const modal = item.id === "resources" || item.id === "storage_states" || item.id === "device_manager";
  const close = () => {
    onClose();
    // The settings change how everything looks and runs: the interface is rebuilt with them.
    if (item.id === "settings") setReloadVersion((v) => v + 1);
  };
  let body;
  switch (item.id) {
    case "settings":
      body = <SettingsScreen project={project} />;
      break;
    case "account":
      body = <AccountScreen />;
      break;
    case "project-preferences":
      body = <ProjectPreferencesScreen project={project} />;
      break;
    case "resources":
      body = <ResourceFilesScreen project={project} />;
      break;
    case "storage_states":
      body = <StorageStatesScreen project={project} />;
      break;
    case "import-test-case":
      body = <slots.CsvImportScreen onClose={close} />;
      break;
    case "device_manager":
      body = <slots.DeviceManagerScreen />;
      break;
    default:
      body = (
        <MessageBar type="info" noBg>
          {`${item.label} is not available in this version.`}
        </MessageBar>
      );
  }
  return (
    <DialogFrame
      title={item.label}
      onDismiss={close}
      width={large || modal ? "90vw" : 520}
      height={large || modal ? "85vh" : undefined}
      testId={`nav-dialog-${item.id}`}
    >
      {body}
    </DialogFrame>
  );
}
