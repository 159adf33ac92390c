// Dragging the run panel's top edge: a drag resizes it, a height too small to read closes it.
import { useRef } from "react";
import { PANEL_CLOSED_HEIGHT, PANEL_HEADER_HEIGHT, draggedPanelHeight } from "../core/runner/panel";

interface PanelHeight {
  logsHeight: number;
  setLogsHeight: (height: number) => void;
  setShowLogs: (on: boolean) => void;
}

export function usePanelDrag(run: PanelHeight) {
  const drag = useRef<{ startY: number; startHeight: number; moved: boolean } | undefined>(undefined);
  const onPointerDown = (e: React.PointerEvent) => {
    drag.current = { startY: e.clientY, startHeight: run.logsHeight, moved: false };
    (e.target as HTMLElement).setPointerCapture?.(e.pointerId);
  };
  const onPointerMove = (e: React.PointerEvent) => {
    const d = drag.current;
    if (!d) return;
    const height = Math.max(PANEL_HEADER_HEIGHT, d.startHeight + (d.startY - e.clientY));
    if (Math.abs(e.clientY - d.startY) > 2) d.moved = true;
    if (d.moved) run.setLogsHeight(Math.min(height, window.innerHeight - 80));
  };
  const onPointerUp = () => {
    const d = drag.current;
    drag.current = undefined;
    if (!d?.moved) return;
    const height = draggedPanelHeight(run.logsHeight);
    run.setLogsHeight(height);
    run.setShowLogs(height > PANEL_CLOSED_HEIGHT);
  };

  return { onPointerDown, onPointerMove, onPointerUp };
}
