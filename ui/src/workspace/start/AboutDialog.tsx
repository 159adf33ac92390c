import { Modal } from "@fluentui/react";
import { useEffect, useState } from "react";
import { serviceConfig } from "../../core/web/serviceConfig";
import { Button, ButtonVariant, CodeColor, FontType, LOGO_URL, Text, useTheme } from "../../kit";
import { getAppVersion } from "../../platform/os";

export function AboutDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const palette = useTheme();
  const [version, setVersion] = useState("");
  useEffect(() => {
    if (open) getAppVersion().then(setVersion, () => setVersion(""));
  }, [open]);
  const support = serviceConfig().supportAddress;
  return (
    <Modal
      isOpen={open}
      isBlocking={false}
      onDismiss={onClose}
      styles={{ main: { minWidth: 500, borderRadius: 12, background: palette.calloutBg } }}
    >
      <div
        data-testid="about"
        style={{
          position: "relative",
          padding: "36px 32px 30px",
          display: "flex",
          flexDirection: "column",
          alignItems: "center",
          gap: 10,
        }}
      >
        <div style={{ position: "absolute", top: 8, right: 8 }}>
          <Button
            variant={ButtonVariant.icon2}
            tooltip="Close"
            ariaLabel="Close"
            iconProps={{ name: "action-close" }}
            onClick={onClose}
          />
        </div>
        <img src={LOGO_URL} width={72} height={72} alt="" draggable={false} />
        <Text variant="h2" fontType={FontType.code}>
          Kestrion
        </Text>
        <Text variant="medium" codeVariant={CodeColor.green}>{`Version ${version}`}</Text>
        {support && (
          <Text variant="medium" codeVariant={CodeColor.grey}>
            {`Contact us at ${support}`}
          </Text>
        )}
      </div>
    </Modal>
  );
}
