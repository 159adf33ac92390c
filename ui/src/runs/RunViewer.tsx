// The log viewer: an image, a video, an HTML report (in a frame that runs nothing) or the
// visual comparison with "Accept as new Base Image".
import { Modal } from "@fluentui/react";
import { useEffect, useState } from "react";
import { parentDir } from "../core/fileSystem";
import { type RunLink, baseImageName } from "../core/runner/panel";
import { baseImageTarget, imageSourceAllowed } from "../core/runner/runFiles";
import { Button, ButtonVariant, MessageBar, Text, useTheme } from "../kit";
import { convertFileSrc } from "../platform/convertFileSrc";
import { openPath } from "../platform/opener";
import { useProjectFs } from "../workspace";
import { TEMP_DIR } from "./useRunEnv";
import { asString as str } from "../core/guards";

const IMAGE_TYPES: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  bmp: "image/bmp",
};

/** An image file read through the fs service, shown from a blob address (freed on unmount). */
function useImageUrl(path: string): string | undefined {
  const pfs = useProjectFs();
  const [url, setUrl] = useState<string | undefined>(undefined);
  useEffect(() => {
    if (!pfs || !path) return;
    let live = true;
    let made: string | undefined;
    const type = IMAGE_TYPES[path.slice(path.lastIndexOf(".") + 1).toLowerCase()];
    if (!type) return;
    void pfs.fs
      .readFile(path)
      .then((bytes) => {
        if (!live) return;
        made = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
        setUrl(made);
      })
      .catch(() => undefined);
    return () => {
      live = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [pfs, path]);
  return url;
}

function LocalImage({
  path,
  alt,
  testId,
  style,
}: {
  path: string;
  alt: string;
  testId?: string;
  style?: React.CSSProperties;
}) {
  const url = useImageUrl(path);
  return url ? <img data-testid={testId} alt={alt} src={url} style={style} /> : null;
}

function Snapshot({ label, path }: { label: string; path: string }) {
  const palette = useTheme();
  return (
    <div style={{ flex: 1, minWidth: 0 }}>
      <Text variant="medium" block>
        {label}
      </Text>
      {path ? (
        <LocalImage
          alt={label}
          path={path}
          style={{ maxWidth: "100%", border: `1px solid ${palette.lineGrey}`, marginTop: 4 }}
        />
      ) : (
        <Text variant="small">{"-"}</Text>
      )}
    </div>
  );
}

export function VisualCompareResult({ payload, projectDir }: { payload: Record<string, unknown>; projectDir: string }) {
  const pfs = useProjectFs();
  const [state, setState] = useState<{ kind: "idle" | "done" | "error"; text?: string }>({ kind: "idle" });
  const actual = str(payload.actual);
  const accept = async () => {
    if (!pfs) return;
    const target = baseImageTarget(projectDir, str(payload.caller), baseImageName(str(payload.imageName)));
    if (!target || !imageSourceAllowed(actual, { appDataDir: pfs.env.appDataDir, tempDir: TEMP_DIR })) {
      setState({ kind: "error", text: "The image cannot be used as base image." });
      return;
    }
    try {
      await pfs.fs.mkdir(parentDir(target));
      await pfs.fs.copyFile(actual, target);
      setState({ kind: "done" });
    } catch (e) {
      setState({ kind: "error", text: e instanceof Error ? e.message : String(e) });
    }
  };
  return (
    <div data-testid="visual-compare" style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      {state.kind === "done" && <MessageBar type="success">Base image updated successfully.</MessageBar>}
      {state.kind === "error" && <MessageBar type="error">{state.text ?? ""}</MessageBar>}
      <div style={{ display: "flex", gap: 12 }}>
        <Snapshot label="Expected snapshot" path={str(payload.expected)} />
        <div style={{ flex: 1, minWidth: 0 }}>
          <Snapshot label={state.kind === "done" ? "New Base Image" : "Actual snapshot"} path={actual} />
          {state.kind !== "done" && (
            <div style={{ marginTop: 6 }}>
              <Button text="Accept as new Base Image" dataTestId="accept-base-image" onClick={() => void accept()} />
            </div>
          )}
        </div>
        <Snapshot label="Diff" path={str(payload.diff)} />
      </div>
    </div>
  );
}

export function RunViewer({
  link,
  projectDir,
  onDismiss,
}: {
  link: RunLink;
  projectDir: string;
  onDismiss: () => void;
}) {
  const palette = useTheme();
  let body;
  if (link.action === "visualCompare")
    body = <VisualCompareResult payload={link.payload ?? {}} projectDir={projectDir} />;
  else if (link.action === "image")
    body = <LocalImage testId="viewer-image" alt={link.title} path={link.target} style={{ maxWidth: "100%" }} />;
  else if (link.action === "video")
    body = <video data-testid="viewer-video" controls src={convertFileSrc(link.target)} style={{ maxWidth: "100%" }} />;
  else if (link.action === "html")
    body = (
      <iframe
        data-testid="viewer-html"
        title={link.title}
        sandbox=""
        src={convertFileSrc(link.target)}
        style={{ width: "100%", height: "60vh", border: `1px solid ${palette.lineGrey}`, background: "#fff" }}
      />
    );
  const canOpen = link.action === "video" || link.action === "html";
  return (
    <Modal isOpen onDismiss={onDismiss} styles={{ main: { width: "min(1100px, 90vw)", padding: 16 } }}>
      <div
        data-testid="run-viewer"
        data-action={link.action}
        style={{ display: "flex", flexDirection: "column", gap: 12 }}
      >
        <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <Text variant="h3">{link.title}</Text>
          <span style={{ flex: 1 }} />
          {canOpen && (
            <Button
              text={link.action === "video" ? "Open Video" : "Open in Browser"}
              variant={ButtonVariant.secondary}
              onClick={() => void openPath(link.target).catch(() => undefined)}
            />
          )}
          <Button text="Close" variant={ButtonVariant.secondary} dataTestId="viewer-close" onClick={onDismiss} />
        </div>
        {body}
      </div>
    </Modal>
  );
}
