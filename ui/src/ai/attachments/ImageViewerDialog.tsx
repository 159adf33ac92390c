// A picture by address or by file path, shown once it is known to load (or the file to exist).
import { useEffect, useState } from "react";
import { MessageBar, Spinner } from "../../kit";
import { loadImage } from "../../kit/validators";
import { convertFileSrc } from "../../platform/convertFileSrc";
import { appStores } from "../../workspace";
import { AttachmentDialog } from "./dialogParts";

const isAddress = (s: string) => /^(https?:|data:|blob:|kestrion-file:)/i.test(s);

export default function ImageViewerDialog({
  image,
  onDismiss,
  width,
  height,
}: {
  image: string;
  onDismiss: () => void;
  width?: number;
  height?: number;
}) {
  const [state, setState] = useState<"checking" | "ok" | "missing">("checking");
  const src = isAddress(image) ? image : convertFileSrc(image);
  useEffect(() => {
    let live = true;
    setState("checking");
    const check = isAddress(image)
      ? loadImage(image)
      : appStores().then(({ pfs }) => (image ? pfs.exists(image) : false));
    check.then(
      (found) => live && setState(found ? "ok" : "missing"),
      () => live && setState("missing"),
    );
    return () => {
      live = false;
    };
  }, [image]);
  return (
    <AttachmentDialog title="Image" onDismiss={onDismiss} width={width ?? "auto"} testId="image-viewer">
      {state === "checking" && <Spinner />}
      {state === "missing" && <MessageBar type="error">Image not found.</MessageBar>}
      {state === "ok" && (
        <img
          src={src}
          alt=""
          style={{ maxWidth: width ?? "80vw", maxHeight: height ?? "75vh", objectFit: "contain", alignSelf: "center" }}
        />
      )}
    </AttachmentDialog>
  );
}
