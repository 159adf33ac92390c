// Building blocks of the side-by-side views: a two-column row per compared value, tinted while it
// is a conflict (red-ish on the left, green-ish on the right, purple once resolved), with the
// "Accept …" links while the conflict editor may resolve it.
import { type ReactNode, createContext, useContext, useState } from "react";
import {
  ABSENT,
  type MergeAction,
  type MergeLeaf,
  type MergeNode,
  type MergePath,
  type MergeSide,
  chunkText,
  hasConflicts,
} from "../../core/gitMerge";
import { Link, useTheme } from "../../kit";

export interface MergeActions {
  /** Absent in read-only views (changed files, pull-request files). */
  resolve?: (action: MergeAction, side: MergeSide, path: MergePath, isLeaf: boolean) => void;
}
export const MergeActionsContext = createContext<MergeActions>({});
export const useMergeActions = () => useContext(MergeActionsContext);

export const TINT = {
  lhs: "rgba(248, 81, 73, 0.16)",
  rhs: "rgba(63, 185, 80, 0.16)",
  resolved: "rgba(136, 84, 208, 0.18)",
};

export const tintOf = (leaf: { isConflict: boolean; resolved: boolean }, side: MergeSide) =>
  !leaf.isConflict ? undefined : leaf.resolved ? TINT.resolved : TINT[side];

/** A scalar as shown: nothing for an absent or empty value, lists joined. */
export function shown(value: unknown): string {
  if (value === ABSENT || value === undefined || value === null) return "";
  if (Array.isArray(value)) return value.map(shown).join(", ");
  if (typeof value === "object") return JSON.stringify(value);
  return String(value);
}

/** The node at a member path, or undefined. */
export function nodeAt(node: MergeNode | undefined, ...path: (string | number)[]): MergeNode | undefined {
  let at = node;
  for (const key of path) {
    if (!at) return undefined;
    if (at.kind === "object") at = at.members[String(key)];
    else if (at.kind === "list") at = at.items[Number(key)];
    else if (at.kind === "text") at = at.chunks[Number(key)];
    else return undefined;
  }
  return at;
}

export const itemsOf = (node: MergeNode | undefined): MergeNode[] => (node?.kind === "list" ? node.items : []);

/** The links of one side of an unresolved conflict leaf. */
export function AcceptLinks({
  side,
  path,
  isLeaf = true,
  both = false,
}: {
  side: MergeSide;
  path: MergePath;
  isLeaf?: boolean;
  both?: boolean;
}) {
  const { resolve } = useMergeActions();
  if (!resolve) return null;
  return (
    <span data-testid="merge-accept" style={{ display: "inline-flex", gap: 4, fontSize: 12, whiteSpace: "nowrap" }}>
      <Link onClick={() => resolve(side === "lhs" ? "outgoing" : "incoming", side, path, isLeaf)}>
        {side === "lhs" ? "Accept Outgoing" : "Accept Incoming"}
      </Link>
      {both && (
        <>
          <span>| </span>
          <Link onClick={() => resolve("both", side, path, isLeaf)}>Accept Both</Link>
        </>
      )}
    </span>
  );
}

function Cell({ leaf, side, path, both, render }: LeafRowProps & { side: MergeSide; leaf: MergeLeaf }) {
  const palette = useTheme();
  const value = leaf[side];
  const open = leaf.isConflict && !leaf.resolved;
  return (
    <div
      data-testid={`merge-cell-${side}`}
      data-conflict={leaf.isConflict ? (leaf.resolved ? "resolved" : "open") : undefined}
      style={{
        flex: 1,
        minWidth: 0,
        padding: "3px 8px",
        background: tintOf(leaf, side),
        borderLeft: side === "rhs" ? `1px solid ${palette.neutralLight}` : undefined,
        display: "flex",
        gap: 8,
        alignItems: "flex-start",
      }}
    >
      <div style={{ flex: 1, minWidth: 0, overflowWrap: "anywhere", whiteSpace: "pre-wrap" }}>
        {value === ABSENT ? "" : render ? render(value) : shown(value)}
      </div>
      {open && <AcceptLinks side={side} path={path} both={both} />}
    </div>
  );
}

interface LeafRowProps {
  leaf?: MergeNode;
  path: MergePath;
  /** List elements also offer "Accept Both". */
  both?: boolean;
  render?: (value: unknown) => ReactNode;
}

/** One compared value in two columns. A node that is not a leaf shows its members' values. */
export function LeafRow({ label, gutter, ...props }: LeafRowProps & { label?: string; gutter?: string }) {
  const palette = useTheme();
  const node = props.leaf;
  if (!node) return null;
  const leaf: MergeLeaf =
    node.kind === "leaf"
      ? node
      : { kind: "leaf", lhs: undefined, rhs: undefined, isConflict: hasConflicts(node), resolved: false };
  return (
    <div data-testid="merge-row" data-label={label} style={{ borderBottom: `1px solid ${palette.neutralLighter}` }}>
      {label && (
        <div style={{ padding: "4px 8px 0", fontSize: 12, fontWeight: 600, color: palette.neutralSecondary }}>
          {label}
        </div>
      )}
      <div style={{ display: "flex" }}>
        {gutter !== undefined && (
          <div
            style={{ width: 36, flexShrink: 0, padding: "3px 4px", textAlign: "right", color: palette.neutralTertiary }}
          >
            {gutter}
          </div>
        )}
        <Cell {...props} leaf={leaf} side="lhs" />
        <Cell {...props} leaf={leaf} side="rhs" />
      </div>
    </div>
  );
}

/** The chunks of a member compared line by line, each conflict chunk with its links. */
export function ChunkRows({ chunks, path }: { chunks: MergeNode | undefined; path: MergePath }) {
  if (!chunks || chunks.kind !== "text") return <LeafRow leaf={chunks} path={path} />;
  return (
    <div data-testid="merge-chunks" style={{ fontFamily: "monospace", fontSize: 12 }}>
      {chunks.chunks.map((c, i) => (
        <LeafRow key={i} leaf={c} path={[...path, i]} both render={(v) => chunkText(v)} />
      ))}
    </div>
  );
}

/** Column titles of a side-by-side view. */
export function SidesHeader({ left = "Outgoing (HEAD)", right = "Incoming" }: { left?: string; right?: string }) {
  const palette = useTheme();
  return (
    <div style={{ display: "flex", fontWeight: 600, borderBottom: `1px solid ${palette.neutralLight}` }}>
      <div style={{ flex: 1, padding: "6px 8px" }}>{left}</div>
      <div style={{ flex: 1, padding: "6px 8px", borderLeft: `1px solid ${palette.neutralLight}` }}>{right}</div>
    </div>
  );
}

/** Tabs over parts of a record; a tab holding conflicts is tinted. */
export function MergeTabs({ tabs }: { tabs: { name: string; node: MergeNode | undefined; body: () => ReactNode }[] }) {
  const palette = useTheme();
  // The first tab holding conflicts opens first.
  const [active, setActive] = useState(() => Math.max(0, tabs.findIndex((t) => hasConflicts(t.node))));
  const current = tabs[Math.min(active, tabs.length - 1)];
  return (
    <div style={{ display: "flex", flexDirection: "column", minHeight: 0, flex: 1 }}>
      <div role="tablist" style={{ display: "flex", gap: 4, padding: "8px 8px 0" }}>
        {tabs.map((t, i) => (
          <button
            key={t.name}
            role="tab"
            aria-selected={i === active}
            data-conflicts={hasConflicts(t.node) || undefined}
            onClick={() => setActive(i)}
            style={{
              border: "none",
              borderBottom: i === active ? `2px solid ${palette.themePrimary}` : "2px solid transparent",
              background: hasConflicts(t.node) ? TINT.lhs : "transparent",
              color: palette.neutralPrimary,
              padding: "4px 10px",
              cursor: "pointer",
              font: "inherit",
            }}
          >
            {t.name}
          </button>
        ))}
      </div>
      <div style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column" }}>{current?.body()}</div>
    </div>
  );
}
