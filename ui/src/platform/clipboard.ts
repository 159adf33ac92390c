import { invokeService } from "./invoke";

export async function writeText(text: string): Promise<void> {
  await invokeService("clipboard.writeText", { text });
}
