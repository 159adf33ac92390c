// "Edit config and run": the user's (or project's) default profile copied to the temporary one,
// edited in place, then handed to the run. In recorder mode it picks a device instead.
import { buildFolderOf, chooseCloudAppVersion } from "../../core/mobile/apps";
import {
  Button,
  ButtonVariant,
  Checkbox,
  Dropdown,
  Link,
  MessageBar,
  Spinner,
  Text,
  runButtonStyle,
  useTheme,
} from "../../kit";
import { FileSelectDialog } from "../../workspace";
import { DialogFrame } from "../../kit/DialogFrame";
import { DeviceCloudAppPicker } from "../mobile/DeviceCloudAppPicker";
import MobileAppPicker, { OpenMobileAppsLink } from "../mobile/MobileAppPicker";
import { RunProfileForm } from "./RunProfileForm";
import { type MobileRunDialogProps, useMobileRunDialog } from "./useMobileRunDialog";

export type { MobileRunDialogProps } from "./useMobileRunDialog";

export default function MobileRunDialog(props: MobileRunDialogProps) {
  const palette = useTheme();
  const dialog = useMobileRunDialog(props);
  const {
    recorderMode,
    project,
    userPreference,
    updateUserPreference,
    allowed,
    agent,
    mobile,
    file,
    environments,
    error,
    setError,
    fatal,
    picking,
    setPicking,
    asDefault,
    setAsDefault,
    app,
    setApp,
    shown,
    edit,
    pickSaved,
    disabled,
    start,
  } = dialog;

  if (fatal)
    return (
      <DialogFrame title="Edit config and run" onDismiss={props.onDismiss} width={560} testId="mobile-run-dialog">
        <div style={{ padding: 16 }}>
          <MessageBar type="error">{fatal}</MessageBar>
        </div>
      </DialogFrame>
    );

  return (
    <DialogFrame
      title={recorderMode ? "Choose device / emulator" : "Edit config and run"}
      onDismiss={props.onDismiss}
      width={860}
      testId="mobile-run-dialog"
    >
      <div
        style={{
          padding: "4px 18px 14px",
          display: "flex",
          flexDirection: "column",
          gap: 10,
          maxHeight: "80vh",
          overflowY: "auto",
        }}
      >
        {recorderMode && !props.app && mobile && <MobileAppPicker app={app} onChange={setApp} />}
        {!recorderMode && (
          <div
            style={{ display: "flex", gap: 24, alignItems: "center", flexWrap: "wrap" }}
            data-testid="run-dialog-header"
          >
            <span style={{ display: "inline-flex", gap: 6, alignItems: "center" }}>
              <Text variant="mediumSemiBold">Profile:</Text>
              <span data-testid="run-dialog-profile">
                <Text variant="medium">{file?.name ?? ""}</Text>
              </span>
              <Link onClick={() => setPicking(true)}>open saved profile</Link>
            </span>
            {!agent && (
              <span style={{ display: "inline-flex", gap: 6, alignItems: "center" }}>
                <Text variant="mediumSemiBold">Environment:</Text>
                <Dropdown
                  width={180}
                  current={userPreference.environment || undefined}
                  options={environments}
                  onOptionChange={(environment) =>
                    void updateUserPreference((latest) => ({ ...latest, environment }), false)
                  }
                />
              </span>
            )}
          </div>
        )}
        {error && (
          <MessageBar type="error" onDismiss={() => setError("")}>
            {error}
          </MessageBar>
        )}
        {!shown ? (
          <Spinner label="Loading..." />
        ) : (
          <RunProfileForm
            profile={shown}
            onChange={edit}
            testTypes={project.automationTypes}
            allowedMobileOs={allowed}
            hideMetaInfo
            recorderMode={recorderMode}
            agent={agent}
          />
        )}
        {shown && mobile && <RunDialogApp dialog={dialog} app={props.app} />}
        <div style={{ display: "flex", justifyContent: "flex-end", alignItems: "center", gap: 12 }}>
          {!recorderMode && <Checkbox label="Set as my default" checked={asDefault} onChange={setAsDefault} />}
          <Button
            text={recorderMode ? (props.recorderLabel ?? "Start") : "RUN"}
            dataTestId="run-dialog-run"
            iconProps={{ name: "action-run" }}
            styles={runButtonStyle(palette)}
            disabled={disabled}
            onClick={() => void start()}
          />
        </div>
      </div>
      {picking && (
        <FileSelectDialog project={project} onSelect={(e) => void pickSaved(e)} onDismiss={() => setPicking(false)} />
      )}
    </DialogFrame>
  );
}

/** The app a mobile run uses: the local build or, on a device cloud, an uploaded version. */
function RunDialogApp({ dialog, app: testApp }: { dialog: ReturnType<typeof useMobileRunDialog>; app?: string }) {
  const palette = useTheme();
  const { cache, cloudDevices, useLocal, os, md, recorderMode, app, updateCache } = dialog;
  return (
    <div
      data-testid="run-dialog-app"
      style={{
        borderTop: `1px solid ${palette.lineGrey}`,
        paddingTop: 8,
        display: "flex",
        flexDirection: "column",
        gap: 8,
      }}
    >
      {cloudDevices && (
        <TwoWayToggle
          left="Use app build from this machine"
          right="Use cloud uploaded app"
          leftOn={cache.useLocalApp === true}
          onChange={(useLocalApp) => void updateCache({ useLocalApp })}
        />
      )}
      {!useLocal ? (
        <DeviceCloudAppPicker
          os={os}
          deviceCloud={md?.deviceCloud}
          cache={cache}
          appName={testApp ?? (recorderMode ? app : undefined)}
          onChoose={(appName, version) => void updateCache(chooseCloudAppVersion(cache, os, appName, version))}
        />
      ) : (
        !buildFolderOf(cache, os) && (
          <span>
            <Text variant="medium" codeVariant="codeOrange">
              Set the mobile apps folder to run the test!{" "}
            </Text>
            <OpenMobileAppsLink />
          </span>
        )
      )}
    </div>
  );
}

export function TwoWayToggle({
  left,
  right,
  leftOn,
  onChange,
}: {
  left: string;
  right: string;
  leftOn: boolean;
  onChange: (leftOn: boolean) => void;
}) {
  return (
    <div data-testid="two-way-toggle" style={{ display: "inline-flex", gap: 4 }}>
      <Button
        variant={leftOn ? ButtonVariant.primary : ButtonVariant.secondary}
        text={left}
        onClick={() => onChange(true)}
      />
      <Button
        variant={leftOn ? ButtonVariant.secondary : ButtonVariant.primary}
        text={right}
        onClick={() => onChange(false)}
      />
    </div>
  );
}
