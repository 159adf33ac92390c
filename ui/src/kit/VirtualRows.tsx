// Long lists: only the rows in view are laid out, each placed at its offset in a spacer as tall
// as the whole list.
import {
  type PartialKeys,
  type ReactVirtualizer,
  type ReactVirtualizerOptions,
  type VirtualItem,
  useVirtualizer,
} from "@tanstack/react-virtual";
import type { CSSProperties, Key, ReactNode, RefObject } from "react";

export type { VirtualItem };
export type VirtualRowList<S extends Element = HTMLDivElement> = ReactVirtualizer<S, Element>;

export type VirtualRowsOptions<S extends Element> = Omit<
  PartialKeys<
    ReactVirtualizerOptions<S, Element>,
    "observeElementRect" | "observeElementOffset" | "scrollToFn" | "getScrollElement" | "estimateSize"
  >,
  "getScrollElement" | "estimateSize"
> & {
  /** The scrolling box, or a reader of it (none while the list is not virtualised). */
  scroller: RefObject<S | null> | (() => S | null);
  /** A row's height; its first estimate where rows are measured. */
  rowHeight: number | ((index: number) => number);
};

export function useVirtualRows<S extends Element = HTMLDivElement>({
  scroller,
  rowHeight,
  ...options
}: VirtualRowsOptions<S>): VirtualRowList<S> {
  return useVirtualizer<S, Element>({
    ...options,
    getScrollElement: typeof scroller === "function" ? scroller : () => scroller.current,
    estimateSize: typeof rowHeight === "number" ? () => rowHeight : rowHeight,
  });
}

/** A row's place in the spacer, across its whole width. */
export const virtualRowStyle = (start: number): CSSProperties => ({
  position: "absolute",
  top: 0,
  left: 0,
  right: 0,
  transform: `translateY(${start}px)`,
});

/**
 * The spacer and the rows in view, each in a box at its place. `measured` rows report their
 * own height (the list then holds rows of any height).
 */
export function VirtualRows<S extends Element>({
  list,
  measured,
  rowKey,
  width,
  children,
}: {
  list: VirtualRowList<S>;
  measured?: boolean;
  rowKey?: (item: VirtualItem) => Key;
  width?: CSSProperties["width"];
  children: (item: VirtualItem) => ReactNode;
}) {
  return (
    <div style={{ height: list.getTotalSize(), position: "relative", width }}>
      {list.getVirtualItems().map((item) => (
        <div
          key={rowKey ? rowKey(item) : item.key}
          data-index={measured ? item.index : undefined}
          ref={measured ? list.measureElement : undefined}
          style={virtualRowStyle(item.start)}
        >
          {children(item)}
        </div>
      ))}
    </div>
  );
}
