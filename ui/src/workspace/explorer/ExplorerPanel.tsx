// The explorer of one navigation item: its folder's tree or its sections.
import { useContext, useEffect, useState } from "react";
import { adaptNavItem } from "../../core/explorer";
import { joinPath } from "../../core/fileSystem";
import { FileType } from "../../core/fileTypes";
import { type NavItem, type NavSection, NavSectionKind, type ProjectConfig } from "../../core/project";
import { Button, ButtonVariant, FontType, Text, aiButtonStyle, useIsDark, useTheme } from "../../kit";
import { ApiImportContext, FileOpenContext, useProjectFs } from "../contexts";
import { slots } from "../slots";
import { ExplorerTree, SIDENAV_EXPLORER } from "./ExplorerTree";

/** A project id used as a folder name must be one plain segment, else the place counts as missing. */
export const isPlainSegment = (id: string) =>
  id !== "" && id !== "." && id !== ".." && !id.includes("/") && !id.includes("\\") && !id.includes("\u0000");

function Section({
  section,
  project,
  onOpenDialog,
}: {
  section: NavSection;
  project: ProjectConfig;
  onOpenDialog: (id: string, label: string) => void;
}) {
  const palette = useTheme();
  const dark = useIsDark();
  const { onFileOpen } = useContext(FileOpenContext);
  const { setIsModalOpen } = useContext(ApiImportContext);
  const pfs = useProjectFs();
  const appDir = section.type === NavSectionKind.APP_DIR;
  const parts = appDir
    ? isPlainSegment(project.id)
      ? ["APP_DIR", section.directory ?? "", project.id]
      : ["APP_DIR", "\u0000missing"]
    : [joinPath(project.path, section.directory ?? "")];
  // The user's own folder under the app data is made on first show, so its tree has a root to
  // show and to create files in.
  const [ready, setReady] = useState(!appDir);
  useEffect(() => {
    if (!appDir || !pfs || parts[1] === "\u0000missing") return setReady(true);
    let live = true;
    void pfs.fs
      .mkdir(joinPath(pfs.env.appDataDir, ...parts.slice(1)))
      .catch(() => undefined)
      .then(() => live && setReady(true));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [appDir, pfs, parts.join("/")]);
  if (section.type === NavSectionKind.GROUP_HEADER) {
    return (
      <div style={{ padding: "10px 10px 2px" }}>
        <Text variant="smallSemiBold" fontType={FontType.caps}>
          {section.label}
        </Text>
      </div>
    );
  }
  if (section.type === NavSectionKind.SINGLE_FILE || section.type === NavSectionKind.MODAL) {
    const open = () => {
      if (section.type === NavSectionKind.MODAL) return onOpenDialog(section.id, section.label);
      const path = joinPath(project.path, section.file ?? "");
      onFileOpen({ name: section.label, path, type: section.fileTypes[0] ?? FileType.UNKNOWN });
    };
    return (
      <div
        role="button"
        tabIndex={0}
        data-testid={`nav-section-${section.id}`}
        onClick={open}
        onKeyDown={(e) => e.key === "Enter" && open()}
        style={{ padding: "5px 12px", cursor: "pointer", borderTop: `1px solid ${palette.lineGrey}` }}
      >
        <Text variant="small">{section.label}</Text>
      </div>
    );
  }
  return (
    <div
      style={{
        flex: 1,
        minHeight: 80,
        display: "flex",
        flexDirection: "column",
        borderTop: `1px solid ${palette.lineGrey}`,
      }}
    >
      {!appDir && section.directory === "api" && (
        <div style={{ padding: "6px 10px 2px" }}>
          <Button
            text="Import APIs"
            dataTestId="explorer-import-apis"
            iconProps={{ name: "object-sparkles" }}
            styles={aiButtonStyle(dark)}
            onClick={() => setIsModalOpen(true)}
          />
        </div>
      )}
      <div style={{ flex: 1, minHeight: 0 }}>
        {ready && (
          <ExplorerTree
            folderParts={parts}
            rootName={section.label}
            fileTypes={section.fileTypes}
            explorerId={SIDENAV_EXPLORER}
            showEmptyState
            testId={`explorer-tree-${section.id}`}
          />
        )}
      </div>
    </div>
  );
}

export function ExplorerPanel({
  item: raw,
  project,
  onCollapse,
  onOpenDialog,
}: {
  item: NavItem;
  project: ProjectConfig;
  onCollapse: () => void;
  onOpenDialog: (id: string, label: string) => void;
}) {
  const item = adaptNavItem(raw, project);
  const { onFileOpen } = useContext(FileOpenContext);
  let body;
  if (item.id === "git") body = <slots.GitPanel />;
  else if (item.directory) {
    body = (
      <ExplorerTree
        folderParts={[joinPath(project.path, item.directory)]}
        fileTypes={item.fileTypes}
        explorerId={SIDENAV_EXPLORER}
        showEmptyState
        testId={`explorer-tree-${item.id}`}
      />
    );
  } else {
    body = (
      <div style={{ display: "flex", flexDirection: "column", height: "100%", minHeight: 0 }}>
        {item.id === "import_test_cases" && (
          <div style={{ padding: "4px 8px" }}>
            <Button
              variant={ButtonVariant.action2}
              text="Import from CSV"
              iconProps={{ name: "object-import" }}
              onClick={() => onOpenDialog("import-test-case", "IMPORT TEST CASES FROM CSV")}
            />
          </div>
        )}
        {(item.sections ?? []).map((s) => (
          <Section key={s.id} section={s} project={project} onOpenDialog={onOpenDialog} />
        ))}
      </div>
    );
  }
  return (
    <div style={{ display: "flex", flexDirection: "column", height: "100%", minHeight: 0 }}>
      <div
        style={{ display: "flex", alignItems: "center", justifyContent: "space-between", padding: "8px 6px 6px 12px" }}
      >
        <Text variant="smallSemiBold" fontType={FontType.caps}>
          {item.label.toUpperCase()}
        </Text>
        <Button
          variant={ButtonVariant.icon2}
          tooltip="Collapse"
          ariaLabel="Collapse"
          iconProps={{ name: "nav-collapse", size: 14 }}
          onClick={onCollapse}
        />
      </div>
      {(item.actions ?? []).map((a) => (
        <div key={a.id} style={{ padding: "0 8px 4px" }}>
          <Button
            variant={ButtonVariant.action2}
            text={a.label}
            iconProps={{ name: "file-manage-locator" }}
            onClick={() => onFileOpen({ name: a.label, path: "MANAGE_LOCATOR", type: FileType.MANAGE_LOCATOR })}
          />
        </div>
      ))}
      <div style={{ flex: 1, minHeight: 0 }}>{body}</div>
    </div>
  );
}
