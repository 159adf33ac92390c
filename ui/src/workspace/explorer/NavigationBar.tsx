// The bar of navigation items and the explorer panel of the selected one.
import { lazy, memo, Suspense, useContext, useEffect, useMemo, useRef, useState } from "react";
import { navigationItems } from "../../core/explorer";
import { FileType, FileTypeTable } from "../../core/fileTypes";
import { type NavItem, NavigationFooterItems, type ProjectConfig } from "../../core/project";
import { Icon, Spinner, Tooltip, useTheme } from "../../kit";
import { watch } from "../../platform/fileWatch";
import { FileOpenContext, NavTabContext, ProjectFsContext, UserPreferenceContext } from "../contexts";
import { slots } from "../slots";
import { ExplorerPanel } from "./ExplorerPanel";
import { ExplorerTreeCache, ExplorerTreeCacheContext } from "./treeCache";

const NavItemDialog = lazy(() => import("./NavItemDialog"));

const PANEL_MIN = 120;
const PANEL_MAX = 400;

function NavButton({
  icon,
  label,
  selected,
  onClick,
  testId,
}: {
  icon: string;
  label: string;
  selected?: boolean;
  onClick: () => void;
  testId: string;
}) {
  const palette = useTheme();
  return (
    <Tooltip content={label} placement="right">
      <button
        type="button"
        aria-label={label}
        data-testid={testId}
        aria-pressed={selected}
        onClick={onClick}
        style={{
          width: 44,
          height: 40,
          flexShrink: 0,
          border: "none",
          borderRadius: 8,
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          cursor: "pointer",
          background: selected ? palette.secondaryHover : "transparent",
          borderLeft: selected ? `2px solid ${palette.themePrimary}` : "2px solid transparent",
        }}
      >
        <Icon name={icon} size={20} color={selected ? "iconActive" : "iconGrey"} />
      </button>
    </Tooltip>
  );
}

/**
 * Reads the preferences only for the first-time mark; the bar below is memoised, so a change of
 * the preferences (a tab switch, say) does not draw it again.
 */
export default function NavigationBar({ project, beforeProject }: { project: ProjectConfig; beforeProject?: boolean }) {
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const firstTime = useRef(userPreference.behaviourTracking?.firstTime === true);

  useEffect(() => {
    if (!firstTime.current) return;
    const t = setTimeout(() => {
      void updateUserPreference((latest) => {
        const bt = latest.behaviourTracking ?? { firstTime: true, runTooltipShown: false, firstTimeRecording: true };
        return { ...latest, behaviourTracking: { ...bt, firstTime: false } };
      }, false);
    }, 2000);
    return () => clearTimeout(t);
  }, [updateUserPreference]);

  return <NavigationBarBody project={project} beforeProject={beforeProject} startCollapsed={firstTime.current} />;
}

const NavigationBarBody = memo(function NavigationBarBody({
  project,
  beforeProject,
  startCollapsed,
}: {
  project: ProjectConfig;
  beforeProject?: boolean;
  startCollapsed: boolean;
}) {
  const palette = useTheme();
  const { activeNavTab, setActiveNavTab } = useContext(NavTabContext);
  const { onFileOpen } = useContext(FileOpenContext);
  const [collapsed, setCollapsed] = useState(startCollapsed);
  const [width, setWidth] = useState(250);
  const [dialog, setDialog] = useState<{ id: string; label: string } | undefined>(undefined);
  const items = navigationItems(project);
  const selected: NavItem | undefined = items.find((i) => i.id === activeNavTab) ?? items[0];
  const pfs = useContext(ProjectFsContext);
  const treeCache = useMemo(() => (pfs ? new ExplorerTreeCache(pfs, watch) : undefined), [pfs]);
  useEffect(() => () => treeCache?.dispose(), [treeCache]);

  const pick = (item: NavItem) => {
    if (item.id === selected?.id) return setCollapsed((c) => !c);
    setActiveNavTab(item.id);
    setCollapsed(false);
  };

  const startResize = (e: React.MouseEvent) => {
    e.preventDefault();
    const x0 = e.clientX;
    const w0 = width;
    const move = (ev: MouseEvent) => setWidth(Math.min(PANEL_MAX, Math.max(PANEL_MIN, w0 + ev.clientX - x0)));
    const up = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
  };

  const footer = Object.values(NavigationFooterItems).filter(
    (f) => !(beforeProject && "needProject" in f && f.needProject),
  );
  return (
    <div style={{ display: "flex", height: "100vh", flexShrink: 0 }}>
      <nav
        data-testid="navigation-bar"
        className="quiet-scroll"
        style={{
          width: 60,
          // A low window scrolls the bar: its last items stay reachable.
          overflowY: "auto",
          overflowX: "hidden",
          display: "flex",
          flexDirection: "column",
          alignItems: "center",
          padding: "8px 0",
          gap: 4,
          background: palette.explorerBg,
          borderRight: `1px solid ${palette.lineGrey}`,
          boxSizing: "border-box",
        }}
      >
        {items.map((item) => (
          <NavButton
            key={item.id}
            testId={`nav-item-${item.id}`}
            icon={item.icon}
            label={item.label}
            selected={!collapsed && item.id === selected?.id}
            onClick={() => pick(item)}
          />
        ))}
        {!beforeProject && (project.automationTypes ?? []).includes("web") && (
          <NavButton
            testId="nav-item-whiteboard"
            icon={FileTypeTable.WHITE_BOARD.icon}
            label={FileTypeTable.WHITE_BOARD.label}
            onClick={() =>
              onFileOpen({ name: "TestOrvane", path: project.path + ".wb.vqmx", type: FileType.WHITE_BOARD })
            }
          />
        )}
        <div style={{ flex: 1 }} />
        {footer.map((f) => (
          <NavButton
            key={f.id}
            testId={`nav-item-${f.id}`}
            icon={f.icon}
            label={f.label}
            onClick={() => setDialog({ id: f.id, label: f.label })}
          />
        ))}
      </nav>
      {!collapsed && selected && (
        <div
          data-testid="explorer-panel"
          style={{
            width,
            position: "relative",
            background: palette.explorerBg,
            borderRight: `1px solid ${palette.lineGrey}`,
            display: "flex",
            flexDirection: "column",
            minHeight: 0,
          }}
        >
          <ExplorerTreeCacheContext.Provider value={treeCache}>
            <ExplorerPanel
              key={selected.id}
              item={selected}
              project={project}
              onCollapse={() => setCollapsed(true)}
              onOpenDialog={(id, label) => setDialog({ id, label })}
            />
          </ExplorerTreeCacheContext.Provider>
          <div
            onMouseDown={startResize}
            style={{
              position: "absolute",
              top: 0,
              right: -3,
              width: 6,
              height: "100%",
              cursor: "col-resize",
              zIndex: 2,
            }}
          />
        </div>
      )}
      {dialog && (
        <Suspense fallback={<Spinner />}>
          <NavItemDialog item={dialog} project={project} onClose={() => setDialog(undefined)} />
        </Suspense>
      )}
      <Suspense fallback={null}>
        <slots.ApiImportModal
          projectPath={project.path}
          projectId={project.id}
          onCollapseNav={() => setCollapsed(true)}
        />
      </Suspense>
    </div>
  );
});
