// The authentication dialog's state: the chosen method, the typed secrets (stored ones shown
// decrypted), and storing or deleting them followed by a fresh authentication.
import { useEffect, useRef, useState } from "react";
import { open as openDialog } from "../platform/dialog";
import { useGit } from "./GitContext";

export type AuthTab = "agent" | "key" | "https";
export type KeyWhich = "private" | "public";

export function useGitAuthDialog(onClose: () => void) {
  const git = useGit();
  const { service, projectId, gitSecrets, errorMessage, gitMetadata } = git;
  const [tab, setTab] = useState<AuthTab>(gitMetadata.remoteType === "ssh" ? "key" : "https");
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

  const chooseKey = async (which: KeyWhich) => {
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

  const skip = () => {
    git.setDontShowPopup(true);
    onClose();
  };

  const canSubmit =
    !busy &&
    (tab === "key"
      ? privateKeyFile !== "" && publicKeyFile !== ""
      : tab === "https"
        ? username.trim() !== "" && password !== ""
        : false);

  return {
    errorMessage,
    tab,
    setTab,
    privateKeyFile,
    publicKeyFile,
    passphrase,
    setPassphrase,
    username,
    setUsername,
    password,
    setPassword,
    busy,
    support,
    setSupport,
    keyStored,
    redOutline,
    chooseKey,
    submit,
    remove,
    skip,
    canSubmit,
  };
}

export type GitAuthDialogState = ReturnType<typeof useGitAuthDialog>;
