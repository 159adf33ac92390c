// The native file and message dialogs. They answer when the user closes them.
import { callService } from "./shellServices";

export interface DialogFilter {
  name: string;
  /** Without the dot: ["csv"], ["png", "jpg"]. */
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
}

/** null when cancelled; a path, or with multiple a list of paths. */
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function open(options?: OpenDialogOptions): Promise<string | null>;
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return callService("dialog.open", { ...options });
}

export type MessageKind = "info" | "warning" | "error";

export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
}

export async function message(text: string, options: MessageOptions = {}): Promise<void> {
  await callService("dialog.message", { message: text, ...options });
}

/** true when the user chose the OK button. */
export function confirm(text: string, options: MessageOptions & { cancelLabel?: string } = {}): Promise<boolean> {
  return callService("dialog.confirm", { message: text, ...options });
}
