// How the project's repository is reached: SSH agent, an SSH key pair or HTTPS user and password.
import { Modal, Pivot, PivotItem, TextField } from "@fluentui/react";
import { resolveAgainst, serviceConfig } from "../core/web/serviceConfig";
import { Button, ButtonVariant, Link, MessageBar, Text, useTheme } from "../kit";
import { openUrl } from "../platform/opener";
import { slots } from "../workspace";
import { lastComponent } from "../core/fileSystem";
import { type AuthTab, type GitAuthDialogState, type KeyWhich, useGitAuthDialog } from "./useGitAuthDialog";

const SSH_KEYS_ARTICLE = "docs/Kestrion/Integrations/git/#ssh-keys";

const openArticle = () =>
  void openUrl(resolveAgainst(serviceConfig().docsUrl, SSH_KEYS_ARTICLE)).catch(() => undefined);

function SshNotes({ onSupport }: { onSupport: () => void }) {
  return (
    <>
      <Text variant="small" block>
        {"If you are facing any issues with SSH Authentication, please reach out to "}
        <Link onClick={onSupport}>Kestrion Support.</Link>
      </Text>
      <Text variant="small" block>
        {
          "In order to authenticate using SSH keys, generate ssh keys and store them in your personal computer by following steps in this "
        }
        <Link onClick={openArticle}>article.</Link>
      </Text>
    </>
  );
}

function KeyFileButton({ which, file, auth }: { which: KeyWhich; file: string; auth: GitAuthDialogState }) {
  const palette = useTheme();
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 4, flex: 1 }}>
      <Button
        variant={ButtonVariant.secondary}
        text={which === "private" ? "Private Key file" : "Public Key File"}
        onClick={() => void auth.chooseKey(which)}
        dataTestId={`git-${which}-key`}
        styles={
          auth.redOutline(file)
            ? { root: { borderColor: palette.errorRed, borderWidth: 1, borderStyle: "solid" } }
            : undefined
        }
      />
      <Text variant="small" codeVariant="codeGrey">
        {file ? lastComponent(file) : auth.keyStored ? "Stored key" : "No file chosen"}
      </Text>
    </div>
  );
}

function SecretField(props: { label: string; placeholder: string; value: string; onChange: (v: string) => void }) {
  return (
    <TextField
      label={props.label}
      type="password"
      canRevealPassword={false}
      autoComplete="off"
      placeholder={props.placeholder}
      value={props.value}
      onChange={(_, v) => props.onChange(v ?? "")}
    />
  );
}

function AgentTab({ auth }: { auth: GitAuthDialogState }) {
  return (
    <>
      <SshNotes onSupport={() => auth.setSupport(true)} />
      <Text variant="small" block>
        Once you store your keys securely in your computer, start the ssh agent by following the steps in the article.
      </Text>
      <Text variant="small" block>
        Note: SSH Agent must be run every time you restart your computer.
      </Text>
      <Text variant="small" block>
        Note: If you want SSH Agent to be your preferred mode of authentication, then delete the credentials by clicking
        the below button.
      </Text>
    </>
  );
}

function KeyTab({ auth }: { auth: GitAuthDialogState }) {
  return (
    <>
      <SshNotes onSupport={() => auth.setSupport(true)} />
      <div style={{ display: "flex", gap: 12 }}>
        <KeyFileButton which="private" file={auth.privateKeyFile} auth={auth} />
        <KeyFileButton which="public" file={auth.publicKeyFile} auth={auth} />
      </div>
      <SecretField
        label="Passphrase"
        placeholder="Enter your passphrase"
        value={auth.passphrase}
        onChange={auth.setPassphrase}
      />
    </>
  );
}

function HttpsTab({ auth }: { auth: GitAuthDialogState }) {
  return (
    <>
      <TextField
        label="Username"
        placeholder="Enter your Username"
        autoComplete="off"
        value={auth.username}
        onChange={(_, v) => auth.setUsername(v ?? "")}
      />
      <SecretField
        label="Password"
        placeholder="Enter your password"
        value={auth.password}
        onChange={auth.setPassword}
      />
    </>
  );
}

function AuthFooter({ auth, onClose }: { auth: GitAuthDialogState; onClose: () => void }) {
  return (
    <div style={{ display: "flex", gap: 8, justifyContent: "flex-end", flexWrap: "wrap", marginTop: 6 }}>
      <Button variant={ButtonVariant.action} text="Skip Authentication" onClick={auth.skip} />
      <div style={{ flex: 1 }} />
      <Button
        variant={ButtonVariant.secondary}
        text="Delete Credentials"
        disabled={auth.busy}
        onClick={() => void auth.remove()}
      />
      <Button variant={ButtonVariant.secondary} text="Close" onClick={onClose} />
      {auth.tab !== "agent" && (
        <Button
          text="Submit"
          disabled={!auth.canSubmit}
          onClick={() => void auth.submit()}
          dataTestId="git-auth-submit"
        />
      )}
    </div>
  );
}

export default function GitAuthDialog({ onClose }: { onClose: () => void }) {
  const palette = useTheme();
  const auth = useGitAuthDialog(onClose);
  const { errorMessage, tab } = auth;

  return (
    <Modal
      isOpen
      isBlocking={false}
      onDismiss={onClose}
      styles={{ main: { width: 600, maxWidth: "95vw", borderRadius: 8, background: palette.calloutBg } }}
    >
      <div
        data-testid="git-auth-dialog"
        style={{ padding: "20px 24px", display: "flex", flexDirection: "column", gap: 10 }}
      >
        {errorMessage && <MessageBar type="error">{`Git Authentication Failed: ${errorMessage}`}</MessageBar>}
        <Text variant="h3" block>
          Git Authentication
        </Text>
        <Text variant="medium" block>
          Set your preferred Git Authentication Method
        </Text>
        <Text variant="small" codeVariant="codeGrey" block>
          {" Note: If ED25519 SSH Key is not working, try with RSA based SSH Key."}
        </Text>
        <Text variant="small" codeVariant="codeGrey" block>
          {" Note: If 2FA is enabled and you want to perform HTTPS authentication, We support only classic tokens. "}
        </Text>
        <Pivot
          selectedKey={tab}
          onLinkClick={(item) => item?.props.itemKey && auth.setTab(item.props.itemKey as AuthTab)}
        >
          <PivotItem itemKey="agent" headerText="SSH Agent" itemCount="beta" />
          <PivotItem itemKey="key" headerText="SSH Key" itemCount="beta" />
          <PivotItem itemKey="https" headerText="HTTPS" />
        </Pivot>
        <div style={{ minHeight: 150, display: "flex", flexDirection: "column", gap: 10 }}>
          {tab === "agent" && <AgentTab auth={auth} />}
          {tab === "key" && <KeyTab auth={auth} />}
          {tab === "https" && <HttpsTab auth={auth} />}
        </div>
        <AuthFooter auth={auth} onClose={onClose} />
      </div>
      {auth.support && <slots.ReportIssueDialog open payload="" onClose={() => auth.setSupport(false)} />}
    </Modal>
  );
}
