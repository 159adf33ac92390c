// "Report Issue" and "Share Debug Logs": an issue in the product's tracker with the typed steps and,
// when shared, the encrypted debug report attached.
import { Modal } from "@fluentui/react";
import { ISSUE_TYPES, type IssueType, isReportEmail } from "../../core/issueReport";
import { serviceConfig } from "../../core/web/serviceConfig";
import {
  Button,
  ButtonVariant,
  Checkbox,
  CodeColor,
  Dropdown,
  FontType,
  Icon,
  MessageBar,
  Spinner,
  SpinnerSize,
  Text,
  TextInput,
  useTheme,
} from "../../kit";
import { RichTextEditor } from "../../kit/RichTextEditor";
import { useIssueReport } from "./useIssueReport";

export interface ReportIssueDialogProps {
  open: boolean;
  onClose: () => void;
  /** The menu event's system facts. */
  payload: string;
  /** Share mode: the debug report goes with the issue. */
  debugLogs?: boolean;
}

function Field({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
      <Text variant="small" fontType={FontType.code} codeVariant={CodeColor.grey}>
        {label}
      </Text>
      {children}
    </div>
  );
}

function ReportSuccess({ support }: { support: string }) {
  return (
    <div
      data-testid="report-success"
      style={{
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        gap: 8,
        padding: "18px 0 8px",
        textAlign: "center",
      }}
    >
      <Icon name="action-tick" size={40} color="codeGreen" />
      <Text variant="large">Thank you for reporting the issue.</Text>
      <Text variant="medium" codeVariant={CodeColor.grey}>
        Further conversations on the issue reported will happen through email.
      </Text>
      <Text
        variant="medium"
        codeVariant={CodeColor.grey}
      >{`You can reach out to ${support} for further queries.`}</Text>
    </div>
  );
}

export function ReportIssueDialog({ open, onClose, payload, debugLogs = false }: ReportIssueDialogProps) {
  const palette = useTheme();
  const form = useIssueReport(open, payload, debugLogs);
  const { issueType, setIssueType, title, setTitle, email, setEmail, setSteps, includeSystem, setIncludeSystem } = form;
  const { signedIn, phase, editorKey, reset, canSubmit, submit } = form;
  const close = () => {
    reset();
    onClose();
  };

  const support = serviceConfig().supportAddress;

  const heading = debugLogs ? "Share Debug Logs" : "Report Issue";
  return (
    <Modal
      isOpen={open}
      isBlocking
      onDismiss={close}
      styles={{ main: { width: 620, maxWidth: "92vw", borderRadius: 12, background: palette.calloutBg } }}
    >
      <div
        data-testid="report-issue"
        style={{ padding: "20px 24px 22px", display: "flex", flexDirection: "column", gap: 14 }}
      >
        <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between" }}>
          <Text variant="h3">{heading}</Text>
          <Button
            variant={ButtonVariant.icon2}
            tooltip="Close"
            ariaLabel="Close"
            iconProps={{ name: "action-close" }}
            onClick={close}
          />
        </div>
        {phase.kind === "done" ? (
          <ReportSuccess support={support} />
        ) : (
          <>
            {!debugLogs && (
              <Field label="Issue type:">
                <Dropdown
                  current={issueType}
                  options={[...ISSUE_TYPES]}
                  onOptionChange={(k) => setIssueType(k as IssueType)}
                />
              </Field>
            )}
            <Field label="Title:">
              <TextInput
                value={title}
                onChange={setTitle}
                placeHolder="Please enter a title"
                fontType={FontType.normal}
              />
            </Field>
            {!signedIn && (
              <Field label="Email:">
                <TextInput
                  value={email}
                  onChange={setEmail}
                  placeHolder="Please enter your email"
                  fontType={FontType.normal}
                  error={email !== "" && !isReportEmail(email)}
                />
              </Field>
            )}
            <Field label="Steps to reproduce:">
              <RichTextEditor
                key={editorKey}
                onChange={(_html, text) => setSteps(text)}
                styles={{ height: 180 }}
                ariaLabel="Steps to reproduce"
              />
            </Field>
            {!debugLogs && (
              <Checkbox
                checked={includeSystem}
                onChange={setIncludeSystem}
                label="Include my system information"
                codeFont={false}
              />
            )}
            {(debugLogs || includeSystem) && (
              <Text variant="small" codeVariant={CodeColor.grey}>
                Your OS name and version will be shared with Kestrion support for debugging.
              </Text>
            )}
            {phase.kind === "failed" && (
              <div data-testid="report-error">
                <MessageBar type="error">{`${phase.error || "Something went wrong!"} Please reach out to ${support}`}</MessageBar>
              </div>
            )}
            <div style={{ display: "flex", justifyContent: "flex-end", alignItems: "center", gap: 12 }}>
              {phase.kind === "submitting" && (
                <Spinner size={SpinnerSize.small} label="Submitting..." labelPosition="right" />
              )}
              <Button
                text={debugLogs ? "Share Logs" : "Submit"}
                disabled={!canSubmit}
                onClick={() => void submit()}
                dataTestId="report-submit"
              />
            </div>
          </>
        )}
      </div>
    </Modal>
  );
}

export default ReportIssueDialog;
