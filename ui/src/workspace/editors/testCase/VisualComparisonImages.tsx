// The reference images of a web test's visual comparisons, kept in `snapshots/<test>` beside it.
import { useEffect, useState } from "react";
import { joinPath, lastComponent } from "../../../core/fileSystem";
import type { ProjectFs } from "../../../core/projectFs";
import { isPng, snapshotFolderOf } from "../../../core/testCaseEditor";
import { Button, ButtonVariant, ConfirmDialog, Icon, Text, Tooltip, useTheme } from "../../../kit";
import { revealItemInDir } from "../../../platform/opener";
import { useProjectFs } from "../../contexts";
import { slots } from "../../slots";
import { ImagePreview } from "../data/ImagePreview";

export interface ImageTileProps {
  filePath?: string;
  deleteImage?: () => void;
  onRefreshImage?: () => void;
  imageMetaData?: { integrationType?: string; tooltip?: string };
  size?: { width: number; height: number };
}

export function ImageTile({
  filePath,
  deleteImage,
  onRefreshImage,
  imageMetaData,
  size = { width: 250, height: 50 },
}: ImageTileProps) {
  const palette = useTheme();
  const [hover, setHover] = useState(false);
  const [viewing, setViewing] = useState(false);
  return (
    <div
      data-testid="image-tile"
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        position: "relative",
        width: size.width,
        height: size.height,
        borderRadius: 4,
        overflow: "hidden",
        background: palette.inputBg,
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        cursor: filePath ? "pointer" : "default",
      }}
      onClick={() => filePath && setViewing(true)}
    >
      {filePath ? (
        <ImagePreview file={filePath} style={{ maxWidth: "100%", maxHeight: "100%" }} />
      ) : (
        <Icon name="action-image" color="iconGrey" size={20} />
      )}
      {hover && deleteImage && (
        <div style={{ position: "absolute", top: 2, right: 2 }} onClick={(e) => e.stopPropagation()}>
          <Button
            variant={ButtonVariant.icon2}
            ariaLabel="Delete image"
            iconProps={{ name: "action-delete" }}
            onClick={deleteImage}
          />
        </div>
      )}
      {hover && onRefreshImage && (
        <div style={{ position: "absolute", top: 2, left: 2 }} onClick={(e) => e.stopPropagation()}>
          <Button
            variant={ButtonVariant.icon2}
            ariaLabel="Refresh image"
            iconProps={{ name: "action-refresh" }}
            onClick={onRefreshImage}
          />
        </div>
      )}
      {imageMetaData?.integrationType && (
        <div style={{ position: "absolute", bottom: 2, right: 2 }}>
          <Tooltip content={imageMetaData.tooltip ?? ""}>
            <Icon name={`brand-${imageMetaData.integrationType.toLowerCase()}`} size={14} />
          </Tooltip>
        </div>
      )}
      {viewing && filePath && (
        <slots.ImageViewerDialog
          image={filePath}
          width={Math.round(window.innerWidth * 0.75)}
          height={Math.round(window.innerHeight * 0.75)}
          onDismiss={() => setViewing(false)}
        />
      )}
    </div>
  );
}

async function listImages(pfs: ProjectFs, folder: string): Promise<string[]> {
  if (!(await pfs.exists(folder))) return [];
  const entries = await pfs.fs.readDir(folder);
  return entries
    .filter((e) => !e.isDir && isPng(e.name))
    .map((e) => joinPath(folder, e.name))
    .sort();
}

export function VisualComparisonImages({
  testFilePath,
  openFolder = (path) => void revealItemInDir(path).catch((e) => console.error("Could not open the folder", e)),
}: {
  testFilePath: string;
  openFolder?: (path: string) => void;
}) {
  const pfs = useProjectFs();
  const palette = useTheme();
  const [images, setImages] = useState<string[] | undefined>(undefined);
  const [asking, setAsking] = useState<string | undefined>(undefined);

  useEffect(() => {
    let live = true;
    if (!pfs) return;
    listImages(pfs, snapshotFolderOf(testFilePath))
      .then((list) => live && setImages(list))
      .catch((e) => {
        console.error("Could not list the visual comparison images", e);
        if (live) setImages([]);
      });
    return () => {
      live = false;
    };
  }, [pfs, testFilePath]);

  if (images === undefined)
    return (
      <div style={{ padding: "8px 0" }}>
        <Text variant="small" codeVariant="codeGrey">
          Loading visual compare data...
        </Text>
      </div>
    );
  if (images.length === 0) return null;

  const remove = async (path: string) => {
    setAsking(undefined);
    try {
      await pfs!.fs.remove(path);
      setImages((list) => list?.filter((p) => p !== path));
    } catch (e) {
      console.error("Could not delete the image", e);
    }
  };
  return (
    <div data-testid="visual-comparison-images" style={{ marginTop: 20 }}>
      <Text variant="mediumSemiBold" block>
        Visual Comparison Images
      </Text>
      <table style={{ borderCollapse: "collapse", marginTop: 8 }}>
        <tbody>
          {images.map((p) => (
            <tr key={p} data-testid="visual-image-row" style={{ borderBottom: `1px solid ${palette.lineGrey}` }}>
              <td style={{ padding: "6px 8px" }}>
                <Icon name="action-image" color="iconGrey" />
              </td>
              <td style={{ padding: "6px 8px", minWidth: 180 }}>
                <Text variant="medium">{lastComponent(p)}</Text>
              </td>
              <td style={{ padding: "6px 8px" }}>
                <ImageTile filePath={p} />
              </td>
              <td style={{ padding: "6px 4px" }}>
                <Button
                  variant={ButtonVariant.icon2}
                  tooltip="Open folder"
                  ariaLabel={`Open the folder of ${lastComponent(p)}`}
                  iconProps={{ name: "action-folder" }}
                  onClick={() => openFolder(p)}
                />
              </td>
              <td style={{ padding: "6px 4px" }}>
                <Button
                  variant={ButtonVariant.icon2}
                  tooltip="Delete"
                  ariaLabel={`Delete ${lastComponent(p)}`}
                  iconProps={{ name: "action-delete" }}
                  onClick={() => setAsking(p)}
                />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {asking && (
        <ConfirmDialog
          message={`Are you sure you want to delete the image file: ${lastComponent(asking)}?`}
          action="Delete"
          isActionRed
          onConfirm={() => void remove(asking)}
          onCancel={() => setAsking(undefined)}
        />
      )}
    </div>
  );
}
