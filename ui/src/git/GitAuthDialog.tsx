// How the project's repository is reached: SSH agent, an SSH key pair or HTTPS user and password.
import { Modal, Pivot, PivotItem, TextField } from "@fluentui/react";
import { useEffect, useRef, useState } from "react";
import { resolveAgainst, serviceConfig } from "../core/web/serviceConfig";
import { Button, ButtonVariant, Link, MessageBar, Text, useTheme } from "../kit";
import { open as openDialog } from "../platform/dialog";
import { openUrl } from "../platform/opener";
import { slots } from "../workspace";
import { useGit } from "./GitContext";
import { lastComponent } from "../core/fileSystem";

const SSH_KEYS_ARTICLE = "docs/Kestrion/Integrations/git/#ssh-keys";
type Tab = "agent" | "key" | "https";

export default function GitAuthDialog({ onClose }: { onClose: () => void }) {
  const git = useGit();
  const palette = useTheme();
  const { service, projectId, gitSecrets, errorMessage, gitMetadata } = git;
  const [tab, setTab] = useState<Tab>(gitMetadata.remoteType === "ssh" ? "key" : "https");
  const [privateKeyFile, setPrivateKeyFile] = useState("");
  const [publicKeyFile, setPublicKeyFile] = useState("");
  const [passphrase, setPassphrase] = useState("");
  const [username, setUsername] = useState(typeof gitSecrets.username === "string" ? gitSecrets.username : "");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [support, setSupport] = useState(false);

  // Stored protected values come back in clear, so a submit without changes stores the same secrets.
  useEffect(() => {
    let live = true;
    void (async () => {
      const [pw, pp] = await Promise.all([
        service.decryptSecret(String(gitSecrets.password ?? "")),
        service.decryptSecret(String(gitSecrets.passphrase ?? "")),
      ]);
      if (!live) return;
      setPassword((v) => v || pw);
      setPassphrase((v) => v || pp);
    })();
    return () => {
      live = false;
    };
  }, [gitSecrets, service]);

  const shownError = useRef(false);
  useEffect(() => {
    if (errorMessage && !shownError.current) {
      shownError.current = true;
      git.notify({ type: "error", title: `Git Authentication Failed: ${errorMessage}` });
    }
  }, [errorMessage, git]);

  const keyStored = typeof gitSecrets.public_key === "string" && gitSecrets.public_key !== "";
  const redOutline = (file: string) => !file && gitMetadata.remoteType === "ssh" && !keyStored;

  const chooseKey = async (which: "private" | "public") => {
    const picked = await openDialog({ title: `Choose ${which} key file`, multiple: false }).catch(() => null);
    if (typeof picked !== "string") return;
    if (which === "private") setPrivateKeyFile(picked);
    else setPublicKeyFile(picked);
  };

  const done = async () => {
    onClose();
    await git.reloadSecrets();
    await git.authenticateGit();
  };

  const submit = async () => {
    setBusy(true);
    const reply =
      tab === "key"
        ? await service.storeCreds(projectId, { privateKeyFile, publicKeyFile, passphrase })
        : await service.storeCreds(projectId, { username, password });
    setBusy(false);
    if (reply.code === 0) await done();
  };

  const remove = async () => {
    setBusy(true);
    const reply = await service.resetCreds(projectId);
    setBusy(false);
    if (reply.code === 0) await done();
  };

  const canSubmit =
    !busy &&
    (tab === "key"
      ? privateKeyFile !== "" && publicKeyFile !== ""
      : tab === "https"
        ? username.trim() !== "" && password !== ""
        : false);
  const openArticle = () =>
    void openUrl(resolveAgainst(serviceConfig().docsUrl, SSH_KEYS_ARTICLE)).catch(() => undefined);

  const supportNote = (
    <Text variant="small" block>
      {"If you are facing any issues with SSH Authentication, please reach out to "}
      <Link onClick={() => setSupport(true)}>Kestrion Support.</Link>
    </Text>
  );
  const articleNote = (
    <Text variant="small" block>
      {
        "In order to authenticate using SSH keys, generate ssh keys and store them in your personal computer by following steps in this "
      }
      <Link onClick={openArticle}>article.</Link>
    </Text>
  );
  const keyButton = (which: "private" | "public", file: string) => (
    <div style={{ display: "flex", flexDirection: "column", gap: 4, flex: 1 }}>
      <Button
        variant={ButtonVariant.secondary}
        text={which === "private" ? "Private Key file" : "Public Key File"}
        onClick={() => void chooseKey(which)}
        dataTestId={`git-${which}-key`}
        styles={
          redOutline(file)
            ? { root: { borderColor: palette.errorRed, borderWidth: 1, borderStyle: "solid" } }
            : undefined
        }
      />
      <Text variant="small" codeVariant="codeGrey">
        {file ? lastComponent(file) : keyStored ? "Stored key" : "No file chosen"}
      </Text>
    </div>
  );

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
        <Pivot selectedKey={tab} onLinkClick={(item) => item?.props.itemKey && setTab(item.props.itemKey as Tab)}>
          <PivotItem itemKey="agent" headerText="SSH Agent" itemCount="beta" />
          <PivotItem itemKey="key" headerText="SSH Key" itemCount="beta" />
          <PivotItem itemKey="https" headerText="HTTPS" />
        </Pivot>
        <div style={{ minHeight: 150, display: "flex", flexDirection: "column", gap: 10 }}>
          {tab === "agent" && (
            <>
              {supportNote}
              {articleNote}
              <Text variant="small" block>
                Once you store your keys securely in your computer, start the ssh agent by following the steps in the
                article.
              </Text>
              <Text variant="small" block>
                Note: SSH Agent must be run every time you restart your computer.
              </Text>
              <Text variant="small" block>
                Note: If you want SSH Agent to be your preferred mode of authentication, then delete the credentials by
                clicking the below button.
              </Text>
            </>
          )}
          {tab === "key" && (
            <>
              {supportNote}
              {articleNote}
              <div style={{ display: "flex", gap: 12 }}>
                {keyButton("private", privateKeyFile)}
                {keyButton("public", publicKeyFile)}
              </div>
              <TextField
                label="Passphrase"
                type="password"
                canRevealPassword={false}
                autoComplete="off"
                placeholder="Enter your passphrase"
                value={passphrase}
                onChange={(_, v) => setPassphrase(v ?? "")}
              />
            </>
          )}
          {tab === "https" && (
            <>
              <TextField
                label="Username"
                placeholder="Enter your Username"
                autoComplete="off"
                value={username}
                onChange={(_, v) => setUsername(v ?? "")}
              />
              <TextField
                label="Password"
                type="password"
                canRevealPassword={false}
                autoComplete="off"
                placeholder="Enter your password"
                value={password}
                onChange={(_, v) => setPassword(v ?? "")}
              />
            </>
          )}
        </div>
        <div style={{ display: "flex", gap: 8, justifyContent: "flex-end", flexWrap: "wrap", marginTop: 6 }}>
          <Button
            variant={ButtonVariant.action}
            text="Skip Authentication"
            onClick={() => {
              git.setDontShowPopup(true);
              onClose();
            }}
          />
          <div style={{ flex: 1 }} />
          <Button
            variant={ButtonVariant.secondary}
            text="Delete Credentials"
            disabled={busy}
            onClick={() => void remove()}
          />
          <Button variant={ButtonVariant.secondary} text="Close" onClick={onClose} />
          {tab !== "agent" && (
            <Button text="Submit" disabled={!canSubmit} onClick={() => void submit()} dataTestId="git-auth-submit" />
          )}
        </div>
      </div>
      {support && <slots.ReportIssueDialog open payload="" onClose={() => setSupport(false)} />}
    </Modal>
  );
}
