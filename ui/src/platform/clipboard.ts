import { callService } from "./shellServices";

export async function writeText(text: string): Promise<void> {
  await callService("clipboard.writeText", { text });
}
