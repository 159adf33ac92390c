// The rich-text editor's extensions, shared by the component and its tests.
import { type AnyExtension, Extension } from "@tiptap/core";
import { Table, TableCell, TableHeader, TableRow } from "@tiptap/extension-table";
import { Placeholder } from "@tiptap/extensions";
import StarterKit from "@tiptap/starter-kit";
import DOMPurify from "dompurify";

export const sanitizeRichText = (html: string): string => DOMPurify.sanitize(html, { USE_PROFILES: { html: true } });

// Tab / Shift+Tab come with the list item and table nodes; Alt+Shift+Right/Left do the same for lists.
const ListIndentKeys = Extension.create({
  name: "listIndentKeys",
  addKeyboardShortcuts() {
    const sink = () => this.editor.commands.sinkListItem("listItem");
    const lift = () => this.editor.commands.liftListItem("listItem");
    return {
      "Alt-Shift-ArrowRight": sink,
      "Alt-Shift-ArrowLeft": lift,
    };
  },
});

export function richTextExtensions(placeholder = ""): AnyExtension[] {
  return [
    StarterKit.configure({
      link: { autolink: true, linkOnPaste: true, openOnClick: false, protocols: ["http", "https", "mailto"] },
    }),
    Table.configure({ resizable: false }),
    TableRow,
    TableHeader,
    TableCell,
    ListIndentKeys,
    Placeholder.configure({ placeholder }),
  ];
}
