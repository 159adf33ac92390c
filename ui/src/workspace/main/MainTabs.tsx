// The right side of the workspace: tabs of the open files, the environment picker and the
// editor of the active tab.
import { lazy, memo, Suspense, useCallback, useContext, useMemo, useState } from "react";
import type { FileEntry } from "../../core/fileTypes";
import { tabLabel } from "../../core/openFiles";
import type { ProjectConfig } from "../../core/project";
import { Button, ButtonVariant, Dropdown, Icon, Text, useTheme } from "../../kit";
import {
  EditorPreferenceContext,
  FileOpenContext,
  ReloadVersionContext,
  RunContext,
  UserPreferenceContext,
} from "../contexts";
import { EditorHost, EditorSpinner } from "../editors/EditorHost";
import { FileTypeIcon } from "../explorer/FileTypeIcon";
import { slots } from "../slots";
import { NewFileMenu } from "./NewFileMenu";
import { QuickOpenDialog } from "./QuickOpenDialog";
import { TabOptionsMenu } from "./TabOptionsMenu";
import {
  type EnvironmentRecord,
  useEditorPreference,
  useEnvironments,
  usePreloadedEditors,
  useReleaseWhenAllClosed,
  useSidewaysWheel,
  useTabKeys,
} from "./useMainTabs";

const NewFilePanel = lazy(() => import("./NewFilePanel"));

// Memoised with stable handlers: a switch draws again only the two tabs whose state changed.
const Tab = memo(function Tab({
  file,
  active,
  onOpen,
  onClose,
  onMenu,
}: {
  file: FileEntry;
  active: boolean;
  onOpen: (file: FileEntry) => void;
  onClose: (file: FileEntry) => void;
  onMenu: (el: HTMLElement, file: FileEntry) => void;
}) {
  const palette = useTheme();
  return (
    <div
      id={"file-tab-item-" + file.path}
      data-testid="file-tab"
      data-path={file.path}
      data-active={active}
      role="tab"
      aria-selected={active}
      onClick={() => onOpen(file)}
      onAuxClick={(e) => e.button === 1 && onClose(file)}
      onContextMenu={(e) => {
        e.preventDefault();
        onMenu(e.currentTarget, file);
      }}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 6,
        height: 39,
        padding: "0 6px 0 12px",
        cursor: "pointer",
        flexShrink: 0,
        borderRight: `1px solid ${palette.lineGrey}`,
        borderBottom: active ? `2px solid ${palette.themePrimary}` : "2px solid transparent",
        background: active ? palette.mainBg : "transparent",
        boxSizing: "border-box",
      }}
    >
      <TabContent file={file} onClose={onClose} />
    </div>
  );
});

// What a tab shows does not change with its selection: a switch draws again only the frame.
const TabContent = memo(function TabContent({
  file,
  onClose,
}: {
  file: FileEntry;
  onClose: (file: FileEntry) => void;
}) {
  return (
    <>
      <FileTypeIcon type={file.type} />
      <Text variant="small" nowrap style={{ maxWidth: 220, overflow: "hidden", textOverflow: "ellipsis" }}>
        {tabLabel(file)}
      </Text>
      <Button
        variant={ButtonVariant.icon}
        ariaLabel="Close tab"
        iconProps={{ name: "action-close", size: 10 }}
        stopPropogation
        styles={{ root: { width: 20, height: 20 } }}
        onClick={() => onClose(file)}
      />
    </>
  );
});

const TabTools = memo(function TabTools({
  environments,
  environment,
  onEnvironment,
  onReload,
}: {
  environments: EnvironmentRecord[];
  environment: string | undefined;
  onEnvironment: (name: string) => void;
  onReload: () => void;
}) {
  const current = environments.find((e) => e.name === environment);
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 6, padding: "0 8px", flexShrink: 0 }}>
      {environments.length > 0 && (
        <>
          <Icon name={current?.isLocal ? "object-computer" : "object-cloud"} size={14} color="iconGrey" />
          <div data-testid="environment-picker">
            <Dropdown
              current={current?.name}
              placeholder="Set default"
              options={environments.map((e) => e.name)}
              onOptionChange={onEnvironment}
              width={150}
              transparent
            />
          </div>
        </>
      )}
      <Button
        variant={ButtonVariant.icon2}
        tooltip="Reload"
        ariaLabel="Reload"
        iconProps={{ name: "action-refresh" }}
        onClick={onReload}
      />
    </div>
  );
});

export default function MainTabs({ project }: { project: ProjectConfig }) {
  const palette = useTheme();
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const { onFileOpen, onFileClose } = useContext(FileOpenContext);
  const { setReloadVersion } = useContext(ReloadVersionContext);
  const { logsHeight } = useContext(RunContext);
  const [editorPreference, setEditorPreference] = useEditorPreference();
  const environments = useEnvironments(project.path);
  const [quickOpen, setQuickOpen] = useState(false);
  const [newFile, setNewFile] = useState(false);
  const [tabMenu, setTabMenu] = useState<{ target: HTMLElement; file: FileEntry } | undefined>(undefined);
  const active = userPreference.lastActiveFile;
  useTabKeys(active, setQuickOpen, setNewFile);

  const openTab = useCallback(
    (f: FileEntry) => {
      onFileOpen(f);
      document.getElementById("file-tab-item-" + f.path)?.scrollIntoView({ block: "nearest", inline: "nearest" });
    },
    [onFileOpen],
  );
  const strip = useSidewaysWheel();
  const openMenu = useCallback((target: HTMLElement, file: FileEntry) => setTabMenu({ target, file }), []);
  const pickEnvironment = useCallback(
    (name: string) => void updateUserPreference((latest) => ({ ...latest, environment: name }), false),
    [updateUserPreference],
  );
  const reload = useCallback(() => setReloadVersion((v) => v + 1), [setReloadVersion]);
  const editorPreferenceValue = useMemo(
    () => ({ editorPreference: editorPreference ?? {}, setEditorPreference }),
    [editorPreference, setEditorPreference],
  );
  // The run panel does not follow the tabs: a switch leaves it alone.
  const runPanel = useMemo(() => <slots.RunOutputPanel />, []);
  const openFiles = userPreference.openFiles ?? [];
  usePreloadedEditors(openFiles);
  useReleaseWhenAllClosed(openFiles.length);
  return (
    <EditorPreferenceContext.Provider value={editorPreferenceValue}>
      <div
        data-testid="main-tabs"
        style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", height: "100vh" }}
      >
        <div
          style={{
            height: 40,
            display: "flex",
            alignItems: "stretch",
            borderBottom: `1px solid ${palette.lineGrey}`,
            background: palette.explorerBg,
            boxSizing: "border-box",
          }}
        >
          <div
            ref={strip}
            role="tablist"
            data-testid="tab-bar"
            className="quiet-scroll"
            style={{ display: "flex", flex: 1, minWidth: 0, overflowX: "auto", overflowY: "hidden" }}
          >
            {openFiles.map((f) => (
              <Tab
                key={f.path + "\u0000" + f.name}
                file={f}
                active={active?.path === f.path && active?.name === f.name}
                onOpen={openTab}
                onClose={onFileClose}
                onMenu={openMenu}
              />
            ))}
          </div>
          <TabTools
            environments={environments}
            environment={userPreference.environment}
            onEnvironment={pickEnvironment}
            onReload={reload}
          />
        </div>
        <div style={{ flex: 1, minHeight: 0, position: "relative" }}>
          {editorPreference === undefined ? (
            <EditorSpinner />
          ) : active ? (
            // The host takes the tab bar and the run panel off its height itself.
            <div style={{ height: `calc(100% + 40px + ${logsHeight}px)` }}>
              <EditorHost key={active.path + "\u0000" + active.name} file={active} />
            </div>
          ) : (
            <div style={{ height: "100%", overflow: "auto" }}>
              <Suspense fallback={<EditorSpinner />}>
                <NewFilePanel project={project} />
              </Suspense>
            </div>
          )}
        </div>
        {runPanel}
      </div>
      {quickOpen && <QuickOpenDialog projectPath={project.path} onDismiss={() => setQuickOpen(false)} />}
      {newFile && <NewFileMenu onDismiss={() => setNewFile(false)} />}
      {tabMenu && (
        <TabOptionsMenu target={tabMenu.target} selectedFile={tabMenu.file} onDismiss={() => setTabMenu(undefined)} />
      )}
    </EditorPreferenceContext.Provider>
  );
}
