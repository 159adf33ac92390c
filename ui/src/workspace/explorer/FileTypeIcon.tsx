import type { FileType } from "../../core/fileTypes";
import { FileTypeTable } from "../../core/fileTypes";
import { Icon } from "../../kit";

export function FileTypeIcon({ type, color, size = 14 }: { type: FileType; color?: string; size?: number }) {
  const row = FileTypeTable[type] ?? FileTypeTable.UNKNOWN;
  return <Icon name={row.icon} color={color ?? row.iconColor} size={size} />;
}
