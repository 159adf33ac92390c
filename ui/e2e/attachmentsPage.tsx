// A page of the end-to-end build with the feature attachment dialogs over a real feature file
// (?feature=<path>): buttons open each picker, what a picker adds is kept in the file and shown
// as tiles, which open their viewers.
import "../src/fabricConfig";
import { useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import {
  type FeatureAttachment,
  type FeatureRecord,
  readFeatureFile,
  writeFeatureFile,
} from "../src/core/feature/featureFile";
import { Button, KitThemeProvider, registerFileIcons, registerKitIcons } from "../src/kit";
import { installNativeTransport } from "../src/platform/nativeTransport";
import { appStores } from "../src/workspace/services";
import { AttachmentTile, FigmaPickerDialog, JiraPickerDialog, RequirementTextDialog } from "../src/ai/attachments";
import "../src/workspace/app.css";

declare global {
  interface Window {
    __attachments?: { saved: number; error?: string };
    /** The document readers as the app loads them (pdf.js worker from the app's assets). */
    __readPdf?: (base64: string) => Promise<{ text: string; pictures: number }>;
    /** The feature's content as the AI service would receive it. */
    __assemble?: (featurePath: string) => Promise<{ text: string; images: number; errors: string[]; changed: boolean }>;
  }
}

window.__assemble = async (path) => {
  const { assembleContent } = await import("../src/ai/featureContent");
  const { pfs } = await appStores();
  const read = await readFeatureFile(pfs, path);
  if (!read.success) throw new Error(read.error);
  const c = await assembleContent(read.data, path);
  return { text: c.textContent, images: c.images.length, errors: c.errors, changed: c.changed };
};

window.__readPdf = async (base64) => {
  const { documentReaders } = await import("../src/ai/documentReaders");
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const pictures = (await documentReaders.pdfPictures(bytes)) ?? [];
  return { text: await documentReaders.pdfText(bytes), pictures: pictures.length };
};

type Dialog = "none" | "figma" | "jira" | "text";

function AttachmentsPage({ featurePath }: { featurePath: string }) {
  const [feature, setFeature] = useState<FeatureRecord | undefined>();
  const [dialog, setDialog] = useState<Dialog>("none");
  useEffect(() => {
    void appStores().then(async ({ pfs }) => {
      const read = await readFeatureFile(pfs, featurePath);
      if (read.success) setFeature(read.data);
      else window.__attachments = { saved: 0, error: read.error };
    });
  }, [featurePath]);

  const save = async (attachments: FeatureAttachment[]) => {
    if (!feature) return;
    const next = { ...feature, attachments };
    setFeature(next);
    const { pfs } = await appStores();
    const written = await writeFeatureFile(pfs, next, featurePath);
    const state = window.__attachments ?? { saved: 0 };
    window.__attachments = written.success
      ? { ...state, saved: state.saved + 1 }
      : { ...state, error: String(written.error) };
  };
  if (!feature) return null;
  const add = (added: FeatureAttachment[]) => void save([...feature.attachments, ...added]);
  return (
    <div data-testid="attachments-page" style={{ padding: 16, display: "flex", flexDirection: "column", gap: 12 }}>
      <div style={{ display: "flex", gap: 8 }}>
        <Button text="Add requirement" onClick={() => setDialog("text")} />
        <Button text="Add Figma" onClick={() => setDialog("figma")} />
        <Button text="Add Jira" onClick={() => setDialog("jira")} />
      </div>
      <div data-testid="tiles" style={{ display: "flex", flexWrap: "wrap", gap: 8 }}>
        {feature.attachments.map((a, i) => (
          <AttachmentTile
            key={i}
            attachment={a}
            featurePath={featurePath}
            onRemove={() => void save(feature.attachments.filter((_, j) => j !== i))}
          />
        ))}
      </div>
      {dialog === "figma" && (
        <FigmaPickerDialog attachments={feature.attachments} onAdd={add} onDismiss={() => setDialog("none")} />
      )}
      {dialog === "jira" && (
        <JiraPickerDialog attachments={feature.attachments} onAdd={add} onDismiss={() => setDialog("none")} />
      )}
      {dialog === "text" && (
        <RequirementTextDialog
          text=""
          buttonLabel="Add"
          onSave={(html) => {
            add([{ type: "text", payload: { content: html } }]);
            setDialog("none");
          }}
          onDismiss={() => setDialog("none")}
        />
      )}
    </div>
  );
}

installNativeTransport();
registerKitIcons();
registerFileIcons();
const featurePath = new URLSearchParams(location.search).get("feature") ?? "";
createRoot(document.getElementById("root") as HTMLElement).render(
  <KitThemeProvider mode="dark">
    <AttachmentsPage featurePath={featurePath} />
  </KitThemeProvider>,
);
