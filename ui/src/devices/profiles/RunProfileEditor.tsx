// The editor of a run-profile file: the profile form saving every real change.
import { useMemo } from "react";
import type { FileEntry } from "../../core/fileTypes";
import { allowedOsOf } from "../../core/mobile/vocabulary";
import { profileChange, withAllowedMobileOs } from "../../core/runProfileForm";
import { type RunProfile, readRunProfile } from "../../core/runProfiles";
import { MessageBar, Spinner } from "../../kit";
import { useMobilePreference } from "../projectData";
import { useProject, useFileEditor } from "../../workspace";
import { RunProfileForm } from "./RunProfileForm";

export interface RunProfileEditorProps {
  file: FileEntry;
  hideMetaInfo?: boolean;
  /** Given, edits go here instead of the file. */
  onProfileEdit?: (profile: RunProfile) => void;
  sourceTestType?: string;
  allowedMobileOs?: string[];
  recorderMode?: boolean;
}

export default function RunProfileEditor(props: RunProfileEditorProps) {
  const project = useProject();
  const pref = useMobilePreference();
  const editor = useFileEditor<RunProfile>({
    file: props.file,
    read: (pfs, f) => readRunProfile(pfs, f.path),
    write: (pfs, f, content) => pfs.writeJsonFile(content, f.path, true),
  });
  const allowed = useMemo(
    () => (pref ? allowedOsOf(props.allowedMobileOs, pref) : undefined),
    [pref, props.allowedMobileOs],
  );
  if (editor.status === "error")
    return (
      <div style={{ padding: 12 }}>
        <MessageBar type="error">{editor.error}</MessageBar>
      </div>
    );
  if (editor.status === "loading" || !editor.content || !allowed) return <Spinner label="Loading..." />;
  const testType = editor.content.testType ?? props.sourceTestType ?? project.automationTypes[0] ?? "web";
  const shown = withAllowedMobileOs({ ...editor.content, testType }, allowed);
  const onChange = (next: RunProfile) => {
    const changed = profileChange(shown, next, testType);
    if (!changed) return;
    const fixed = withAllowedMobileOs(changed, allowed);
    if (props.onProfileEdit) props.onProfileEdit(fixed);
    else void editor.change(fixed);
  };
  return (
    <div
      data-testid="run-profile-editor"
      style={{ padding: "8px 16px", overflowY: "auto", height: "100%", boxSizing: "border-box" }}
    >
      <RunProfileForm
        profile={shown}
        onChange={onChange}
        testTypes={project.automationTypes}
        allowedMobileOs={allowed}
        hideMetaInfo={props.hideMetaInfo}
        recorderMode={props.recorderMode}
        agent={project.mode === "agent"}
      />
    </div>
  );
}
