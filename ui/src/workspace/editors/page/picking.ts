// Element picking shrinks the window to a strip at the left edge so the browser beside it is
// usable; the previous geometry is handed to the recorder, which restores it.
import { type WindowGeometry, restoreWindowGeometry, saveWindowGeometry } from "../../../kit";

export const PICKING_STRIP_WIDTH = 500;

export async function shrinkForPicking(): Promise<WindowGeometry> {
  const previous = await saveWindowGeometry();
  await restoreWindowGeometry({ width: PICKING_STRIP_WIDTH, height: window.screen.height, x: 0, y: 0 }, "Logical");
  return previous;
}
