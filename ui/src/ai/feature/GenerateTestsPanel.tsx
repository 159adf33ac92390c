// The start panel's test generation: picked attachments become a new feature file, which opens
// in its editor to be sent from there.
import { useContext, useState } from "react";
import { featureFolderOf, freeFeatureName } from "../../core/ai/generation";
import type { FeatureAttachment } from "../../core/feature/featureFile";
import { serializeFeature } from "../../core/feature/featureFile";
import { joinPath } from "../../core/fileSystem";
import { FileType } from "../../core/fileTypes";
import { validateFileName } from "../../core/names";
import { Button, MessageBar } from "../../kit";
import { FileOpenContext, FileTreeVersionContext, ProjectContext, useNotify, useProjectFs } from "../../workspace";
import { useAiTestGeneration } from "../generation/context";
import { AiChatInput } from "./AiChatInput";

export default function GenerateTestsPanel({ featureName }: { featureName: string }) {
  const project = useContext(ProjectContext);
  const pfs = useProjectFs();
  const gen = useAiTestGeneration();
  const notify = useNotify();
  const { onFileOpen } = useContext(FileOpenContext);
  const { setFileTreeVersion } = useContext(FileTreeVersionContext);
  const [attachments, setAttachments] = useState<FeatureAttachment[]>([]);
  const [scope, setScope] = useState<string[]>([]);
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const typed = featureName.trim();
  const invalid = typed !== "" ? validateFileName(typed) : { valid: true as const };

  const create = async () => {
    if (!pfs || !invalid.valid) return;
    setBusy(true);
    try {
      const folder = featureFolderOf(project.path);
      const name = await freeFeatureName(typed, (n) => pfs.exists(joinPath(folder, n + ".feature.vqmx")));
      const path = joinPath(folder, name + ".feature.vqmx");
      await pfs.ensureDir(folder);
      // A scope defined here is kept too rather than lost.
      const written = await pfs.writeText(
        path,
        serializeFeature(
          scope.length > 0 ? { unsavedAttachments: attachments, scope } : { unsavedAttachments: attachments },
        ),
      );
      if (!written.success) {
        notify({ type: "error", title: `Could not create ${name}.feature.vqmx` });
        return;
      }
      setFileTreeVersion((v) => v + 1);
      await new Promise((r) => setTimeout(r, 200));
      onFileOpen({ name: name + ".feature.vqmx", path, type: FileType.FEATURE });
      setAttachments([]);
      setScope([]);
      setText("");
    } finally {
      setBusy(false);
    }
  };

  return (
    <div data-testid="generate-tests-panel" style={{ display: "flex", flexDirection: "column", gap: 10, marginTop: 8 }}>
      {!invalid.valid && (
        <MessageBar type="error" noBg>
          {`Feature name ${invalid.error}`}
        </MessageBar>
      )}
      <AiChatInput
        featurePath={joinPath(featureFolderOf(project.path), (typed || "MyFeature") + ".feature.vqmx")}
        featureAttachments={[]}
        attachments={attachments}
        onAttachments={setAttachments}
        scope={scope}
        scopeChanged={scope.length > 0}
        onScope={setScope}
        onResetScope={() => setScope([])}
        pendingAnswers={[]}
        text={text}
        onText={setText}
        busy={gen.isGenerating || busy}
        generatingHere={false}
        stopReady={false}
      />
      <div>
        <Button
          text="Generate Test Cases"
          disabled={busy || !invalid.valid || !pfs}
          onClick={() => void create()}
          dataTestId="generate-test-cases"
        />
      </div>
    </div>
  );
}
