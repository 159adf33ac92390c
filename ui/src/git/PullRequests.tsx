// Pull requests of the repository's provider: the list with its secrets form, one pull request's
// changed files and the branch diff of a file.
import { ContextualMenu, Dropdown, type IContextualMenuItem, Modal, TextField } from "@fluentui/react";
import { useVirtualRows } from "../kit/VirtualRows";
import { Suspense, lazy, useEffect, useMemo, useRef, useState } from "react";
import {
  type PrFile,
  type PullRequest,
  buildPrTree,
  filterPrTree,
  flattenPrTree,
  prFileIcon,
  prFileTooltip,
  remoteBranchNames,
} from "../core/gitPullRequests";
import { Button, ButtonVariant, Icon, Link, MessageBar, Spinner, Text, TextInput, useTheme } from "../kit";
import { openUrl } from "../platform/opener";
import { useGit } from "./GitContext";

const GitDiffView = lazy(() => import("./GitDiffView"));

const localDate = (text: string): string => {
  const t = Date.parse(text.replace(" UTC", "Z").replace(" ", "T"));
  return Number.isNaN(t) ? text : new Date(t).toLocaleString();
};

/** Only web addresses go to the system browser. */
const openExternal = (url: string) => {
  if (/^https?:\/\//i.test(url)) void openUrl(url).catch(() => undefined);
};

export default function PullRequestList() {
  const git = useGit();
  const palette = useTheme();
  const { service, projectId, gitMetadata, gitSecrets, versionControlProvider } = git;
  const hasToken = typeof gitSecrets.api_token === "string" && gitSecrets.api_token !== "";
  const [showForm, setShowForm] = useState(!hasToken);
  const [prs, setPrs] = useState<PullRequest[]>();
  const [failed, setFailed] = useState(false);
  const [open, setOpen] = useState<PullRequest>();
  const [menu, setMenu] = useState<HTMLElement>();
  const [version, setVersion] = useState(0);

  useEffect(() => {
    let live = true;
    setPrs(undefined);
    setFailed(false);
    void service.getPrs(projectId, gitMetadata.repoPath).then((res) => {
      if (!live) return;
      if (res.success) setPrs(res.data);
      else setFailed(true);
    });
    return () => {
      live = false;
    };
  }, [service, projectId, gitMetadata.repoPath, version]);

  const menuItems: IContextualMenuItem[] = [{ key: "edit", text: "Edit Secrets", onClick: () => setShowForm(true) }];

  if (showForm)
    return (
      <SecretsForm
        onDone={(stored) => {
          setShowForm(false);
          if (stored) setVersion((v) => v + 1);
        }}
        provider={versionControlProvider}
      />
    );

  return (
    <div data-testid="git-pr-list" style={{ display: "flex", flexDirection: "column", minHeight: 0, flex: 1 }}>
      <div style={{ display: "flex", justifyContent: "flex-end" }}>
        <Button
          variant={ButtonVariant.icon2}
          iconProps={{ name: "More", size: 16 }}
          ariaLabel="More"
          tooltip="More"
          onClick={(e) => setMenu(e.currentTarget as HTMLElement)}
        />
        {menu && (
          <ContextualMenu
            items={menuItems}
            target={menu}
            onDismiss={() => setMenu(undefined)}
            onItemClick={() => setMenu(undefined)}
          />
        )}
      </div>
      {prs === undefined && !failed && <Spinner label="Loading pull requests..." />}
      {failed && (
        <MessageBar type="error">Failed to load pull requests. Please check your connection and try again.</MessageBar>
      )}
      {prs && prs.length === 0 && (
        <div style={{ padding: 24, textAlign: "center" }}>
          <Text variant="large" block>
            No open pull requests
          </Text>
          <Text variant="small" codeVariant="codeGrey" block>
            There are no pull requests for this repository
          </Text>
        </div>
      )}
      {prs && prs.length > 0 && (
        <div style={{ overflowY: "auto", minHeight: 0 }}>
          <table style={{ width: "100%", borderCollapse: "collapse", fontSize: 12 }}>
            <thead>
              <tr style={{ textAlign: "left", borderBottom: `1px solid ${palette.lineGrey}` }}>
                {["PR # ", "Title ", "Author ", "Branches ", "Created "].map((h) => (
                  <th key={h} style={{ padding: "6px 8px", fontWeight: 600, whiteSpace: "pre" }}>
                    {h}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {prs.map((pr) => (
                <tr
                  key={pr.number}
                  data-testid="git-pr-row"
                  onClick={() => setOpen(pr)}
                  style={{ cursor: "pointer", borderBottom: `1px solid ${palette.lineGrey}` }}
                >
                  <td style={{ padding: "6px 8px" }} onClick={(e) => e.stopPropagation()}>
                    <Link onClick={() => openExternal(pr.htmlUrl)}>{`#${pr.number}`}</Link>
                  </td>
                  <td style={{ padding: "6px 8px" }}>
                    <div>{pr.title}</div>
                    <div style={{ color: palette.neutralTertiary, fontSize: 11 }}>{`Status: ${pr.state}`}</div>
                  </td>
                  <td style={{ padding: "6px 8px" }}>
                    <span style={{ display: "inline-flex", alignItems: "center", gap: 6 }}>
                      <span
                        aria-hidden
                        style={{
                          width: 20,
                          height: 20,
                          borderRadius: 10,
                          background: palette.themePrimary,
                          color: "#fff",
                          display: "inline-flex",
                          alignItems: "center",
                          justifyContent: "center",
                          fontSize: 11,
                        }}
                      >
                        {pr.user.charAt(0).toUpperCase()}
                      </span>
                      {pr.user}
                    </span>
                  </td>
                  <td style={{ padding: "6px 8px", fontFamily: "monospace" }}>{`${pr.head} → ${pr.base}`}</td>
                  <td style={{ padding: "6px 8px" }}>{localDate(pr.createdAt)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      {open && <PullRequestDialog pullRequest={open} onClose={() => setOpen(undefined)} />}
    </div>
  );
}

function SecretsForm({ provider, onDone }: { provider: string; onDone: (stored: boolean) => void }) {
  const git = useGit();
  const { service, projectId, gitSecrets } = git;
  const [token, setToken] = useState("");
  const [projectIdText, setProjectId] = useState(
    typeof gitSecrets.project_id === "string" ? gitSecrets.project_id : "",
  );
  const [busy, setBusy] = useState(false);
  const known = typeof gitSecrets.api_token === "string" && gitSecrets.api_token !== "";
  useEffect(() => {
    let live = true;
    if (known) void service.decryptSecret(String(gitSecrets.api_token)).then((t) => live && setToken((v) => v || t));
    return () => {
      live = false;
    };
  }, [known, gitSecrets, service]);
  const name = provider === "unknown" ? "git" : provider;
  const submit = async () => {
    setBusy(true);
    const reply = await service.storeCreds(projectId, { apiToken: token, projectId: projectIdText });
    setBusy(false);
    if (reply.code !== 0) return;
    await git.reloadSecrets();
    onDone(true);
    void git.authenticateGit();
  };
  return (
    <div data-testid="git-pr-secrets" style={{ display: "flex", flexDirection: "column", gap: 10, maxWidth: 520 }}>
      <Text variant="medium" block>
        {known
          ? "Edit your secrets"
          : `If you want to access advanced features like Pull Requests, then provide your ${name} API tokens with PR access`}
      </Text>
      <TextField
        label={`${name.toUpperCase()} API token`}
        type="password"
        canRevealPassword={false}
        autoComplete="off"
        placeholder="Enter your token"
        value={token}
        onChange={(_, v) => setToken(v ?? "")}
      />
      {provider === "gitlab" && (
        <TextField
          label={`${name.toUpperCase()} Project ID`}
          placeholder="Enter your project id (Only for Gitlab)"
          value={projectIdText}
          onChange={(_, v) => setProjectId(v ?? "")}
        />
      )}
      <div style={{ display: "flex", gap: 8, justifyContent: "flex-end" }}>
        <Button variant={ButtonVariant.secondary} text="Cancel" onClick={() => onDone(false)} />
        <Button
          text="Submit"
          disabled={busy || (token === "" && projectIdText === "")}
          onClick={() => void submit()}
          dataTestId="git-pr-secrets-submit"
        />
      </div>
    </div>
  );
}

export function PullRequestDialog({ pullRequest, onClose }: { pullRequest: PullRequest; onClose: () => void }) {
  const palette = useTheme();
  return (
    <Modal
      isOpen
      isBlocking={false}
      onDismiss={onClose}
      styles={{
        main: {
          width: "96vw",
          height: "94vh",
          maxWidth: "96vw",
          maxHeight: "94vh",
          borderRadius: 8,
          background: palette.calloutBg,
        },
        scrollableContent: { height: "100%" },
      }}
    >
      <div data-testid="git-pr-dialog" style={{ height: "100%", display: "flex", flexDirection: "column" }}>
        <div
          style={{
            display: "flex",
            alignItems: "center",
            gap: 12,
            padding: "12px 18px",
            borderBottom: `1px solid ${palette.lineGrey}`,
          }}
        >
          <div style={{ flex: 1, minWidth: 0 }}>
            <Text variant="large" block>
              {pullRequest.title}
            </Text>
            <Text
              variant="small"
              codeVariant="codeGrey"
            >{`PR #${pullRequest.number} from ${pullRequest.head} to ${pullRequest.base}`}</Text>
          </div>
          <Button
            variant={ButtonVariant.icon2}
            iconProps={{ name: "git-close", size: 14 }}
            ariaLabel="Close"
            onClick={onClose}
          />
        </div>
        <div style={{ flex: 1, minHeight: 0 }}>
          <PullRequestFiles pullRequest={pullRequest} />
        </div>
      </div>
    </Modal>
  );
}

const TREE_ROW = 24;

type BranchDiff = { file: string; base: string; head: string } | "loading" | "failed";

const prIcon = (status: string) => `git-file-${prFileIcon(status)}`;
const prIconColour = (status: string) =>
  status === "added" ? "codeGreen" : status === "removed" ? "codeRed" : "codeYellow";

export function PullRequestFiles({ pullRequest }: { pullRequest: PullRequest }) {
  const git = useGit();
  const { service, projectId, gitMetadata } = git;
  const [files, setFiles] = useState<PrFile[]>();
  const [failed, setFailed] = useState(false);
  const [chosen, setChosen] = useState<PrFile>();
  const [remote, setRemote] = useState<string[]>([]);
  const [diff, setDiff] = useState<BranchDiff>();

  useEffect(() => {
    let live = true;
    void service.getPrFiles(projectId, gitMetadata.repoPath, pullRequest.number).then((res) => {
      if (!live) return;
      if (res.success) setFiles(res.data);
      else setFailed(true);
    });
    void service
      .getRepoBranches(gitMetadata.repoPath)
      .then((b) => live && setRemote(remoteBranchNames(b.remote_branches)));
    return () => {
      live = false;
    };
  }, [service, projectId, gitMetadata.repoPath, pullRequest.number]);

  useEffect(() => {
    if (!chosen) return;
    let live = true;
    setDiff("loading");
    void service
      .getDiffFromBranchFile(projectId, gitMetadata.repoPath, pullRequest.base, pullRequest.head, chosen.filename)
      .then((res) => {
        if (!live) return;
        setDiff(res.success ? { file: chosen.filename, ...res.data } : "failed");
      });
    return () => {
      live = false;
    };
  }, [chosen, service, projectId, gitMetadata.repoPath, pullRequest.base, pullRequest.head]);

  return (
    <div data-testid="git-pr-files" style={{ display: "flex", height: "100%", minHeight: 0 }}>
      <PrFileTree files={files} failed={failed} chosen={chosen} onChoose={setChosen} />
      <PrDiffPane pullRequest={pullRequest} remote={remote} chosen={chosen} diff={diff} />
    </div>
  );
}

function PrFileTree({
  files,
  failed,
  chosen,
  onChoose,
}: {
  files: PrFile[] | undefined;
  failed: boolean;
  chosen: PrFile | undefined;
  onChoose: (file: PrFile) => void;
}) {
  const palette = useTheme();
  const [filter, setFilter] = useState("");
  const tree = useMemo(() => buildPrTree(files ?? []), [files]);
  const rows = useMemo(() => flattenPrTree(filterPrTree(tree, filter)), [tree, filter]);
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualRows({
    count: rows.length,
    scroller,
    rowHeight: TREE_ROW,
    overscan: 20,
  });

  return (
    <div
      style={{
        width: 300,
        borderRight: `1px solid ${palette.lineGrey}`,
        display: "flex",
        flexDirection: "column",
        minHeight: 0,
      }}
    >
      <div style={{ padding: "10px 12px 6px" }}>
        <Text variant="small" style={{ fontWeight: 600, textTransform: "uppercase" }}>
          Changed Files
        </Text>
        <div style={{ marginTop: 6 }}>
          <TextInput value={filter} onChange={setFilter} placeHolder="Filter files..." />
        </div>
      </div>
      {files === undefined && !failed && <Spinner label="Loading Diff files..." />}
      {failed && (
        <div style={{ padding: 12 }}>
          <MessageBar type="error">Failed to load PR files. Please check your connection and try again.</MessageBar>
        </div>
      )}
      <div ref={scroller} style={{ flex: 1, minHeight: 0, overflowY: "auto" }}>
        <div style={{ height: virtual.getTotalSize(), position: "relative" }}>
          {virtual.getVirtualItems().map((v) => {
            const { node, depth } = rows[v.index];
            const selected = !node.isFolder && chosen?.filename === node.path;
            return (
              <div
                key={node.path + (node.isFolder ? "/" : "")}
                data-testid={node.isFolder ? "git-pr-folder" : "git-pr-file"}
                title={node.file ? prFileTooltip(node.file) : node.path}
                onClick={() => node.file && onChoose(node.file)}
                style={{
                  position: "absolute",
                  top: v.start,
                  left: 0,
                  right: 0,
                  height: TREE_ROW,
                  display: "flex",
                  alignItems: "center",
                  gap: 6,
                  paddingLeft: 10 + depth * 14,
                  cursor: node.isFolder ? "default" : "pointer",
                  background: selected ? palette.neutralLight : undefined,
                  fontSize: 12,
                }}
              >
                <Icon
                  name={node.isFolder ? "file-folder" : prIcon(node.file?.status ?? "")}
                  size={14}
                  color={node.isFolder ? "iconActive" : prIconColour(node.file?.status ?? "")}
                />
                <span style={{ whiteSpace: "nowrap" }}>{node.shownName}</span>
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}

function PrDiffPane({
  pullRequest,
  remote,
  chosen,
  diff,
}: {
  pullRequest: PullRequest;
  remote: string[];
  chosen: PrFile | undefined;
  diff: BranchDiff | undefined;
}) {
  const palette = useTheme();
  const branchOptions = (fixed: string) => [...new Set([fixed, ...remote])].map((b) => ({ key: b, text: b }));
  return (
    <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column" }}>
      <div
        style={{
          display: "flex",
          gap: 12,
          padding: "10px 14px",
          alignItems: "flex-end",
          borderBottom: `1px solid ${palette.lineGrey}`,
        }}
      >
        <div style={{ width: 200 }}>
          <Dropdown
            label="Base Branch"
            options={branchOptions(pullRequest.base)}
            selectedKey={pullRequest.base}
            disabled
          />
        </div>
        <div style={{ width: 200 }}>
          <Dropdown
            label="Head Branch"
            options={branchOptions(pullRequest.head)}
            selectedKey={pullRequest.head}
            disabled
          />
        </div>
        {chosen && (
          <div style={{ display: "flex", alignItems: "center", gap: 6, paddingBottom: 6 }}>
            <Icon name={prIcon(chosen.status)} size={14} color={prIconColour(chosen.status)} />
            <Text variant="medium">{chosen.filename}</Text>
          </div>
        )}
      </div>
      <div style={{ flex: 1, minHeight: 0 }}>
        {!chosen && (
          <div style={{ padding: 24 }}>
            <Text variant="medium" codeVariant="codeGrey">
              Select a file to view changes
            </Text>
          </div>
        )}
        {diff === "loading" && <Spinner label="Loading Diff file..." />}
        {diff === "failed" && (
          <div style={{ padding: 12 }}>
            <MessageBar type="error">Unknown Error</MessageBar>
          </div>
        )}
        {diff && typeof diff === "object" && (
          <Suspense fallback={<Spinner />}>
            <GitDiffView
              key={diff.file}
              file={{ path: diff.file, name: diff.file, fileFormat: undefined }}
              base={diff.base}
              head={diff.head}
              branchDiff
            />
          </Suspense>
        )}
      </div>
    </div>
  );
}
