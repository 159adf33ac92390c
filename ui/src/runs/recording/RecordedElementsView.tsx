// The review's elements: the unmapped ones (met on several pages) that must go to a common
// page first, then each page's new elements, renamable and movable to another page.
import { useEffect, useMemo, useState } from "react";
import { joinPath, parentDir } from "../../core/fileSystem";
import { type FileEntry, FileType } from "../../core/fileTypes";
import { listPages, readPageElements, readPageMetaData, savePage } from "../../core/page";
import { FileWriteError, type ProjectFs, fileWriteErrorMessage } from "../../core/projectFs";
import { elementReference } from "../../core/recording/elements";
import type { RecordedElement, RecordedPage, RecordedResult } from "../../core/recording/model";
import { unnamedReference } from "../../core/recording/model";
import {
  type NewPageKind,
  elementNameError,
  moveRecordedElements,
  newPagePath,
  renameRecordedElement,
  renameRecordedPage,
} from "../../core/recording/review";
import { moveUnmappedElement } from "../../core/recording/saving";
import {
  Button,
  ButtonVariant,
  Checkbox,
  ChoiceGroup,
  Dropdown,
  PagePicker,
  Text,
  TextInput,
  useTheme,
  useChangeEffect,
} from "../../kit";
import { DialogFrame } from "../../kit/DialogFrame";

interface Ctx {
  pfs: ProjectFs;
  projectDir: string;
  pageDir: string;
  mobile: boolean;
  result: RecordedResult;
  setResult: (r: RecordedResult) => void;
}

const typeOfPath = (path: string): FileType =>
  path.endsWith(".mcomponent.vqmx")
    ? FileType.MOBILE_COMPONENT
    : path.endsWith(".mpage.vqmx")
      ? FileType.MOBILE_PAGE
      : path.endsWith(".component.vqmx")
        ? FileType.COMPONENT
        : FileType.PAGE;
const entryOf = (p: { filePath: string; fileName: string }): FileEntry => ({
  name: p.fileName,
  path: p.filePath,
  type: typeOfPath(p.filePath),
});

function ElementRow({
  ctx,
  element,
  reference,
  checked,
  onCheck,
  action,
  onAction,
}: {
  ctx: Ctx;
  element: RecordedElement;
  reference: string;
  checked: boolean;
  onCheck: (on: boolean) => void;
  action: string;
  onAction: () => void;
}) {
  const palette = useTheme();
  const [name, setName] = useState(element.name);
  const [error, setError] = useState("");
  useChangeEffect(() => setName(element.name), [element.name]);
  const commit = () => {
    const next = name.trim();
    if (next === element.name) return setError("");
    const refused = elementNameError(ctx.result, reference, next, ctx.pageDir);
    if (refused) return setError(refused);
    const renamed = renameRecordedElement(ctx.result, reference, next, ctx.pageDir);
    if (!renamed) return setError("Only new elements can be renamed here");
    setError("");
    ctx.setResult(renamed.result);
  };
  return (
    <div data-testid="recorded-element-row" style={{ display: "flex", alignItems: "center", gap: 6, fontSize: 12 }}>
      <Checkbox checked={checked} onChange={onCheck} ariaLabel={`Select ${element.name}`} />
      <div style={{ width: 150 }}>
        <TextInput value={name} onChange={setName} onBlur={commit} commitOnEnter error={error || undefined} />
      </div>
      <span
        style={{
          flex: 1,
          color: palette.neutralSecondary,
          overflow: "hidden",
          textOverflow: "ellipsis",
          whiteSpace: "nowrap",
        }}
        title={element.locator}
      >
        {element.locatorType}: {element.locator}
      </span>
      <Button variant={ButtonVariant.secondary} text={action} onClick={onAction} dataTestId="recorded-element-move" />
    </div>
  );
}

/** The header of a recorded page: a new page can be renamed before it is written. */
export function RecordedPageHeader({ ctx, page }: { ctx: Ctx; page: RecordedPage }) {
  const palette = useTheme();
  const [editing, setEditing] = useState<string | undefined>();
  const [error, setError] = useState("");
  const stem = page.fileName.slice(0, page.fileName.indexOf("."));
  const folder = parentDir(page.filePath);
  const rename = async () => {
    const name = (editing ?? "").trim();
    if (name === stem) return setEditing(undefined);
    const kind: NewPageKind =
      page.fileName.includes(".component.") || page.fileName.includes(".mcomponent.") ? "component" : "page";
    const existing = new Set<string>();
    for (const k of ["page", "component", "mpage", "mcomponent"]) {
      const p = joinPath(folder, `${name}.${k}.vqmx`);
      if (await ctx.pfs.exists(p)) existing.add(p);
    }
    const others = ctx.result.pages.filter((p) => p !== page);
    const path = newPagePath(name, kind, ctx.mobile, folder, ctx.pageDir, existing, others);
    if (!path.success)
      return setError(path.error.includes("exist") ? "File already exists" : path.error || "not valid name");
    setError("");
    setEditing(undefined);
    ctx.setResult(renameRecordedPage(ctx.result, page, path.path, path.fileName, ctx.pageDir));
  };
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 2 }}>
      {page.unsaved ? (
        editing === undefined ? (
          <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
            <Text variant="smallSemiBold">+ {page.fileName}</Text>
            <Button
              variant={ButtonVariant.icon2}
              tooltip="Rename Page"
              iconProps={{ name: "action-edit", size: 12 }}
              onClick={() => setEditing(stem)}
              dataTestId="recorded-page-rename"
            />
          </div>
        ) : (
          <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
            <Text variant="small">Rename Page: </Text>
            <div style={{ width: 180 }}>
              <TextInput
                value={editing}
                autoFocus
                placeHolder="Enter new name for Page"
                onChange={setEditing}
                onKeyDown={(e) => e.key === "Enter" && void rename()}
                error={error || undefined}
              />
            </div>
            <Button text="Rename" onClick={() => void rename()} dataTestId="recorded-page-rename-save" />
            <Button variant={ButtonVariant.secondary} text="Cancel" onClick={() => setEditing(undefined)} />
          </div>
        )
      ) : (
        <Text variant="smallSemiBold">Adding Elements to: {page.fileName}</Text>
      )}
      <Text variant="small" style={{ color: palette.neutralSecondary }}>
        {page.unsaved ? "adding " : "updating "}
        {page.filePath}
      </Text>
    </div>
  );
}

/** Where moved elements go: an existing or recorded page, or a new page or component. */
export function RecordedPagePicker({
  ctx,
  exclude,
  action,
  onPicked,
  onError,
}: {
  ctx: Ctx;
  exclude?: string;
  action: string;
  onPicked: (page: RecordedPage) => void;
  onError: (text: string) => void;
}) {
  const [chosen, setChosen] = useState<FileEntry | undefined>();
  const [name, setName] = useState("");
  const [kind, setKind] = useState<NewPageKind>("component");
  const [folders, setFolders] = useState<string[]>([ctx.pageDir, joinPath(ctx.pageDir, ctx.mobile ? "mobile" : "web")]);
  const [folder, setFolder] = useState(joinPath(ctx.pageDir, ctx.mobile ? "mobile" : "web"));
  const [error, setError] = useState("");
  useEffect(() => {
    void ctx.pfs.fs
      .readDir(ctx.pageDir, true)
      .then((entries) => {
        const dirs = entries
          .filter((e) => e.isDir && !e.path.includes("ke__autoheal"))
          .map((e) => e.path)
          .sort();
        setFolders([...new Set([ctx.pageDir, joinPath(ctx.pageDir, ctx.mobile ? "mobile" : "web"), ...dirs])]);
      })
      .catch(() => undefined);
  }, [ctx.pfs, ctx.pageDir, ctx.mobile]);
  const unsaved = useMemo(() => ctx.result.pages.filter((p) => p.unsaved).map(entryOf), [ctx.result.pages]);
  const pickExisting = async () => {
    if (!chosen) return;
    const recorded = ctx.result.pages.find((p) => p.filePath === chosen.path);
    if (recorded) return onPicked(recorded);
    const files = { pfs: ctx.pfs, projectDir: ctx.projectDir };
    const [elements, metaData] = await Promise.all([readPageElements(files, chosen), readPageMetaData(files, chosen)]);
    onPicked({ fileName: chosen.name, filePath: chosen.path, metaData, elements });
  };
  const addNew = async () => {
    const trimmed = name.trim();
    const existing = new Set(
      (await listPages(ctx.pfs.fs, [ctx.pageDir], ctx.mobile ? "mobile" : "web").catch(() => [])).map((e) => e.path),
    );
    const path = newPagePath(trimmed, kind, ctx.mobile, folder, ctx.pageDir, existing, ctx.result.pages);
    if (!path.success) return setError(path.error);
    setError("");
    const page: RecordedPage = { fileName: path.fileName, filePath: path.path, metaData: {}, elements: [] };
    await ctx.pfs.ensureDir(folder);
    const written = await savePage(
      { pfs: ctx.pfs, projectDir: ctx.projectDir },
      { metaData: {}, elements: [], functions: [] },
      entryOf(page),
    );
    if (!written.success) return onError(fileWriteErrorMessage(FileWriteError.UNKNOWN, path.path).message);
    onPicked(page);
  };
  const kinds = ctx.mobile
    ? [
        { key: "component", label: "Mobile Component" },
        { key: "page", label: "Mobile Page" },
      ]
    : [
        { key: "component", label: "Component" },
        { key: "page", label: "Page" },
      ];
  return (
    <div data-testid="recorded-page-picker" style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <PagePicker
        label="Choose existing component / page"
        source={{ fs: ctx.pfs.fs, projectDir: ctx.projectDir }}
        testType={ctx.mobile ? "mobile" : "web"}
        unsavedPages={unsaved}
        exclude={exclude ? [exclude] : []}
        current={chosen?.path}
        onPagePicked={setChosen}
      />
      <div>
        <Button text={action} disabled={!chosen} onClick={() => void pickExisting()} dataTestId="recorded-page-pick" />
      </div>
      <Text variant="smallSemiBold">OR</Text>
      <Text variant="smallSemiBold">Add new:</Text>
      <TextInput
        value={name}
        onChange={(v) => {
          setName(v);
          setError("");
        }}
        placeHolder="File name"
        error={error || undefined}
      />
      <ChoiceGroup
        items={kinds}
        selectedItem={kind}
        onselectionchange={(k) => setKind(k as NewPageKind)}
        direction="horizontal"
      />
      <Text variant="small">Choose directory:</Text>
      <Dropdown
        current={folder}
        optionValues={folders.map((f) => ({
          key: f,
          text: f === ctx.pageDir ? "page" : `page${f.slice(ctx.pageDir.length)}`,
        }))}
        onOptionChange={setFolder}
      />
      <div>
        <Button
          text="Add and Save"
          disabled={name.trim() === ""}
          onClick={() => void addNew()}
          dataTestId="recorded-page-add"
        />
      </div>
    </div>
  );
}

type Moving = { from: RecordedPage | undefined; names: string[] };

/** The elements ticked on each page (or among the unmapped ones) and their move to another page. */
function useElementMoves(result: RecordedResult, setResult: (r: RecordedResult) => void, pageDir: string) {
  const [selected, setSelected] = useState<Record<string, string[]>>({});
  const [moving, setMoving] = useState<Moving | undefined>();
  const keyOf = (page: RecordedPage | undefined) => page?.filePath ?? "__unmapped__";
  const sel = (page: RecordedPage | undefined) => selected[keyOf(page)] ?? [];
  const check = (page: RecordedPage | undefined, name: string, on: boolean) =>
    setSelected((s) => {
      const list = (s[keyOf(page)] ?? []).filter((n) => n !== name);
      return { ...s, [keyOf(page)]: on ? [...list, name] : list };
    });
  const all = (page: RecordedPage | undefined, names: string[], on: boolean) =>
    setSelected((s) => ({ ...s, [keyOf(page)]: on ? names : [] }));

  const moveTo = (target: RecordedPage) => {
    if (!moving) return;
    let next = result;
    if (!moving.from) {
      let page = target;
      for (const name of moving.names) {
        const el = next.unMappedElements.find((e) => e.name === name);
        if (!el) continue;
        next = moveUnmappedElement(next, el, page, pageDir);
        page = next.pages.find((p) => p.filePath === target.filePath) ?? page;
      }
    } else {
      const from = next.pages.find((p) => p.filePath === moving.from!.filePath);
      if (from) next = moveRecordedElements(next, from, moving.names, target, pageDir);
    }
    setResult(next);
    setSelected({});
    setMoving(undefined);
  };

  return { moving, setMoving, sel, check, all, moveTo };
}

export function RecordedElementsView({
  pfs,
  projectDir,
  mobile,
  result,
  setResult,
  onError,
}: {
  pfs: ProjectFs;
  projectDir: string;
  mobile: boolean;
  result: RecordedResult;
  setResult: (r: RecordedResult) => void;
  onError: (text: string) => void;
}) {
  const palette = useTheme();
  const pageDir = joinPath(projectDir, "page");
  const ctx: Ctx = { pfs, projectDir, pageDir, mobile, result, setResult };
  const { moving, setMoving, sel, check, all, moveTo } = useElementMoves(result, setResult, pageDir);

  const pages = result.pages.filter((p) => p.elements.some((e) => e.unsaved));
  if (pages.length === 0 && result.unMappedElements.length === 0 && !moving) return null;
  const block = {
    border: `1px solid ${palette.lineGrey}`,
    borderRadius: 6,
    padding: 8,
    display: "flex",
    flexDirection: "column" as const,
    gap: 4,
  };
  return (
    <div data-testid="recorded-elements" style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <Text variant="mediumSemiBold">Recorded Page Element(s):</Text>
      {result.unMappedElements.length > 0 && (
        <div data-testid="unmapped-elements" style={{ ...block, borderColor: palette.red }}>
          <Text variant="small" style={{ color: palette.red }}>
            Following are Elements appearing in multiple pages. Save them to a common component / page:
          </Text>
          <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
            <Checkbox
              label="Select all"
              checked={sel(undefined).length === result.unMappedElements.length}
              onChange={(on) =>
                all(
                  undefined,
                  result.unMappedElements.map((e) => e.name),
                  on,
                )
              }
            />
            <Button
              text="Save to page / component"
              disabled={sel(undefined).length === 0}
              onClick={() => setMoving({ from: undefined, names: sel(undefined) })}
              dataTestId="unmapped-save-selected"
            />
          </div>
          {result.unMappedElements.map((e) => (
            <ElementRow
              key={e.name}
              ctx={ctx}
              element={e}
              reference={unnamedReference(e.name)}
              checked={sel(undefined).includes(e.name)}
              onCheck={(on) => check(undefined, e.name, on)}
              action="Save"
              onAction={() => setMoving({ from: undefined, names: [e.name] })}
            />
          ))}
        </div>
      )}
      {pages.map((p) => {
        const fresh = p.elements.filter((e) => e.unsaved);
        return (
          <div key={p.filePath} data-testid="recorded-page" style={block}>
            <RecordedPageHeader ctx={ctx} page={p} />
            <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
              <Checkbox
                label="Select all"
                checked={sel(p).length === fresh.length}
                onChange={(on) =>
                  all(
                    p,
                    fresh.map((e) => e.name),
                    on,
                  )
                }
              />
              <Button
                variant={ButtonVariant.secondary}
                text="Move Elements"
                disabled={sel(p).length === 0}
                onClick={() => setMoving({ from: p, names: sel(p) })}
              />
            </div>
            {fresh.map((e) => (
              <ElementRow
                key={e.name}
                ctx={ctx}
                element={e}
                reference={elementReference(p, e.name, pageDir)}
                checked={sel(p).includes(e.name)}
                onCheck={(on) => check(p, e.name, on)}
                action="Move"
                onAction={() => setMoving({ from: p, names: [e.name] })}
              />
            ))}
          </div>
        );
      })}
      {moving && (
        <DialogFrame
          title={moving.from ? "Save Element(s)" : "Move Element(s)"}
          onDismiss={() => setMoving(undefined)}
          width={460}
          testId="recorded-move-dialog"
        >
          <RecordedPagePicker
            ctx={ctx}
            exclude={moving.from?.filePath}
            action={moving.from ? "Move" : "Save"}
            onPicked={moveTo}
            onError={onError}
          />
        </DialogFrame>
      )}
    </div>
  );
}
