// Geometry of the main window. Sizes and positions read back are physical pixels.
import { callService } from "./shellServices";

export type Unit = "Logical" | "Physical";

export interface Size {
  width: number;
  height: number;
}

export interface Position {
  x: number;
  y: number;
}

export interface Monitor {
  name: string | null;
  size: Size;
  position: Position;
  scaleFactor: number;
}

export function innerSize(): Promise<Size> {
  return callService("window.innerSize");
}

export function outerPosition(): Promise<Position> {
  return callService("window.outerPosition");
}

export function scaleFactor(): Promise<number> {
  return callService("window.scaleFactor");
}

export async function setSize(size: Size, type: Unit = "Logical"): Promise<void> {
  await callService("window.setSize", { ...size, type });
}

export async function setPosition(position: Position, type: Unit = "Logical"): Promise<void> {
  await callService("window.setPosition", { ...position, type });
}

export function currentMonitor(): Promise<Monitor | null> {
  return callService("window.currentMonitor");
}

/** Answers the shell's close request `id`: the page has written what it held. */
export async function readyToClose(id: number): Promise<void> {
  await callService("window.readyToClose", { id });
}

/** Draws the window's native parts (its menu bar) dark or light, as the interface is. */
export async function setDarkTheme(dark: boolean): Promise<void> {
  await callService("window.setDarkTheme", { dark });
}
