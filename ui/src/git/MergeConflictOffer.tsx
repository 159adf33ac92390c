// Beside an editor that refuses a file with conflict markers: the conflict editor of that file,
// while git lists it as conflicted.
import { useContext } from "react";
import { filePathOf } from "../core/git";
import { Button, ButtonVariant } from "../kit";
import { FileOpenContext } from "../workspace";
import { useGitIfAny } from "./GitContext";

export default function MergeConflictOffer({ path }: { path: string }) {
  const git = useGitIfAny();
  const { onFileOpen } = useContext(FileOpenContext);
  const entry = git?.conflictFiles.find((e) => filePathOf(e) === path);
  if (!git || !entry) return null;
  return (
    <Button
      variant={ButtonVariant.primary}
      text="Open conflict editor"
      onClick={() => {
        git.setCurrentFile(entry);
        onFileOpen(entry);
      }}
    />
  );
}
