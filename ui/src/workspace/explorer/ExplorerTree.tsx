// One file tree of the explorer, virtualised: only the rows on screen are mounted.
import { memo, useCallback, useContext, useMemo, useRef, useState } from "react";
import { type TreeRow, rowLabel, visibleRows } from "../../core/explorer";
import { type FileEntry, FileType, FileTypeTable } from "../../core/fileTypes";
import { clearExpandPreference, setExpandPreference } from "../../core/preferences";
import type { FileNode } from "../../core/projectFs";
import { Button, ButtonVariant, CodeColor, Icon, Spinner, SpinnerSize, Text, useTheme } from "../../kit";
import { useVirtualRows, virtualRowStyle } from "../../kit/VirtualRows";
import { FileOpenContext, FileTreeVersionContext, ProjectFsContext, UserPreferenceContext } from "../contexts";
import { FileContextMenu } from "./FileContextMenu";
import { FileTypeIcon } from "./FileTypeIcon";
import { type ExplorerTreeProps, useExplorerTreeRoot, useTreeFileEvents } from "./useExplorerTree";

export type { ExplorerTreeProps };

export const SIDENAV_EXPLORER = "SIDENAV_EXPLORER";
const ROW_HEIGHT = 24;

const toEntry = (node: FileNode, type: FileType): FileEntry => ({
  name: node.name,
  path: node.path,
  type,
  key: node.path,
});

interface RowHandlers {
  click: (row: TreeRow) => void;
  menu: (target: HTMLElement, row: TreeRow) => void;
  add: (target: HTMLElement, row: TreeRow) => void;
  refresh: () => void;
}

// Memoised: a new selection (a tab switch) draws again only the rows whose selection changed.
const ExplorerRow = memo(function ExplorerRow({
  row,
  start,
  isRoot,
  isSelected,
  actions,
  handlers,
}: {
  row: TreeRow;
  start: number;
  isRoot: boolean;
  isSelected: boolean;
  actions: boolean;
  handlers: RowHandlers;
}) {
  const palette = useTheme();
  return (
    <div
      data-testid="explorer-row"
      data-path={row.node.path}
      role="treeitem"
      aria-expanded={row.isDir ? row.expanded : undefined}
      aria-selected={isSelected}
      onClick={() => handlers.click(row)}
      onContextMenu={(e) => {
        e.preventDefault();
        handlers.menu(e.currentTarget, row);
      }}
      className="kexplorer-row"
      style={{
        ...virtualRowStyle(start),
        height: ROW_HEIGHT,
        display: "flex",
        alignItems: "center",
        gap: 6,
        paddingLeft: 6 + row.depth * 12,
        boxSizing: "border-box",
        cursor: "pointer",
        background: isSelected ? palette.secondaryHover : undefined,
        whiteSpace: "nowrap",
      }}
    >
      <ExplorerRowContent row={row} isRoot={isRoot} actions={actions} handlers={handlers} />
    </div>
  );
});

// What a row shows does not change with the selection: a switch draws again only the frame.
const ExplorerRowContent = memo(function ExplorerRowContent({
  row,
  isRoot,
  actions,
  handlers,
}: {
  row: TreeRow;
  isRoot: boolean;
  actions: boolean;
  handlers: RowHandlers;
}) {
  const label = row.isDir ? row.node.name : rowLabel(row.node.name);
  return (
    <>
      {row.isDir ? (
        <Icon name={row.expanded ? "ChevronDown" : "ChevronRight"} size={10} color="iconGrey" />
      ) : (
        <span style={{ width: 10 }} />
      )}
      {row.isDir ? (
        <Icon name={row.expanded ? "file-folder-open" : "file-folder"} size={14} color="iconActive" />
      ) : (
        <FileTypeIcon type={row.type} />
      )}
      {/* A name cut short by a narrow explorer shows whole on hover. */}
      <Text
        variant={isRoot ? "smallSemiBold" : "small"}
        nowrap
        title={label}
        style={{ overflow: "hidden", textOverflow: "ellipsis", flex: 1 }}
      >
        {label}
      </Text>
      {actions && (
        <span className="kexplorer-actions" style={{ display: "flex" }} onClick={(e) => e.stopPropagation()}>
          <Button
            variant={ButtonVariant.icon}
            ariaLabel="Add new"
            tooltip="Add new"
            iconProps={{ name: "action-plus", size: 12 }}
            styles={{ root: { width: 20, height: 20 } }}
            onClick={(e) => handlers.add((e as unknown as { currentTarget: HTMLElement }).currentTarget, row)}
          />
          {isRoot && (
            <Button
              variant={ButtonVariant.icon}
              ariaLabel="Refresh"
              tooltip="Refresh"
              iconProps={{ name: "action-refresh", size: 12 }}
              styles={{ root: { width: 20, height: 20 } }}
              onClick={handlers.refresh}
            />
          )}
        </span>
      )}
    </>
  );
});

/** An empty tree's note, with a button for its first kind of file where one may be made here. */
function ExplorerEmpty({ newType, onNew }: { newType?: FileType; onNew: (target: HTMLElement) => void }) {
  return (
    <div
      data-testid="explorer-empty"
      style={{ padding: "8px 12px", display: "flex", flexDirection: "column", gap: 4, alignItems: "flex-start" }}
    >
      <Text variant="small" codeVariant={CodeColor.grey}>
        No files present!
      </Text>
      {newType !== undefined && (
        <Button
          variant={ButtonVariant.action2}
          text={`New ${FileTypeTable[newType].label}`}
          onClick={(e) => onNew((e as unknown as { currentTarget: HTMLElement }).currentTarget)}
        />
      )}
    </div>
  );
}

export function ExplorerTree(props: ExplorerTreeProps) {
  const { singleFile, fileTypes, hideOptions, allowAllFiles = false, showEmptyState, explorerId, testId } = props;
  const pfs = useContext(ProjectFsContext);
  const { setFileTreeVersion } = useContext(FileTreeVersionContext);
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const { onFileOpen } = useContext(FileOpenContext);
  const scroller = useRef<HTMLDivElement>(null);
  const { root, expanded, setExpanded } = useExplorerTreeRoot(props);
  const [menu, setMenu] = useState<{ target: HTMLElement; entry: FileEntry; startNew?: FileType } | undefined>(
    undefined,
  );

  const rows: TreeRow[] = useMemo(() => {
    if (!root) return [];
    if (singleFile !== undefined)
      return root.links.map((n) => ({
        node: n,
        depth: 0,
        type: (n.type as FileType) ?? FileType.UNKNOWN,
        isDir: false,
        expanded: false,
      }));
    return visibleRows([root], expanded, allowAllFiles);
  }, [root, expanded, allowAllFiles, singleFile]);

  const virtual = useVirtualRows({
    count: rows.length,
    scroller,
    rowHeight: ROW_HEIGHT,
    overscan: 12,
  });

  const toggle = useCallback(
    (row: TreeRow) => {
      const open = !expanded.has(row.node.path);
      setExpanded((old) => {
        const next = new Set(old);
        if (open) next.add(row.node.path);
        else next.delete(row.node.path);
        return next;
      });
      if (explorerId && row.depth > 0) {
        void updateUserPreference(
          (latest) => ({
            ...latest,
            ...(open
              ? setExpandPreference(latest, explorerId, row.node.path)
              : clearExpandPreference(latest, explorerId, row.node.path)),
          }),
          false,
        );
      }
    },
    [expanded, setExpanded, explorerId, updateUserPreference],
  );

  const click = (row: TreeRow) => {
    const entry = toEntry(row.node, row.type);
    if (row.isDir) {
      toggle(row);
      props.onFolderClick?.(entry);
    } else (props.onFileClick ?? onFileOpen)(entry);
  };

  const refresh = () => setFileTreeVersion((v) => v + 1);
  // The rows are memoised: they call the handlers of the newest render through one stable record.
  const latest = useRef({ click, refresh, setMenu, hideOptions, pfs });
  latest.current = { click, refresh, setMenu, hideOptions, pfs };
  const rowHandlers: RowHandlers = useMemo(
    () => ({
      click: (row) => latest.current.click(row),
      menu: (target, row) => {
        if (!latest.current.hideOptions && latest.current.pfs)
          latest.current.setMenu({ target, entry: toEntry(row.node, row.type) });
      },
      add: (target, row) => latest.current.setMenu({ target, entry: toEntry(row.node, FileType.DIR) }),
      refresh: () => latest.current.refresh(),
    }),
    [],
  );
  const events = useTreeFileEvents(refresh);

  if (root === undefined) {
    return (
      <div style={{ padding: 12 }}>
        <Spinner size={SpinnerSize.small} />
      </div>
    );
  }
  const noFiles = root === null || root.links.length === 0;
  const selected = props.selected ?? userPreference.lastActiveFile?.path;
  const creatable = fileTypes.filter((t) => t !== FileType.DIR);

  return (
    <div
      data-testid={testId ?? "explorer-tree"}
      style={{ height: "100%", display: "flex", flexDirection: "column", minHeight: 0 }}
    >
      <div ref={scroller} style={{ flex: 1, overflow: "auto", minHeight: 0 }}>
        <div style={{ height: virtual.getTotalSize(), position: "relative", width: "100%" }}>
          {virtual.getVirtualItems().map((item) => {
            const row = rows[item.index];
            return (
              <ExplorerRow
                key={row.node.path}
                row={row}
                start={item.start}
                isRoot={item.index === 0 && singleFile === undefined}
                isSelected={row.node.path === selected}
                actions={row.isDir && !hideOptions && !fileTypes.includes(FileType.CSV_IMPORT_CONFIG)}
                handlers={rowHandlers}
              />
            );
          })}
        </div>
        {showEmptyState && noFiles && creatable.length > 0 && (
          <ExplorerEmpty
            newType={!fileTypes.includes(FileType.CSV_IMPORT_CONFIG) && root ? creatable[0] : undefined}
            onNew={(target) => root && setMenu({ target, entry: toEntry(root, FileType.DIR), startNew: creatable[0] })}
          />
        )}
      </div>
      {menu && (
        <FileContextMenu
          target={menu.target}
          entry={menu.entry}
          allowedTypes={fileTypes}
          editAll={allowAllFiles}
          onDismiss={() => setMenu(undefined)}
          events={events}
          startWith={menu.startNew ? { kind: "new", type: menu.startNew } : undefined}
        />
      )}
    </div>
  );
}
