// A text cell's editing: the typed text, the reveal and re-protection of a secret, the checks, and
// the commit on leaving the cell.
import { type KeyboardEvent, useEffect, useId, useRef, useState } from "react";
import { type CellType, checkCell, isVariableReference, shownValueOf } from "../core/cellChecks";
import { useCommands } from "./commands";
import { useLeaveCommit } from "./leaveCommit";
import { useChangeEffect } from "./useChangeEffect";

export interface TextCellOptions {
  value: string;
  onUpdate: (value: string) => void;
  cellType: CellType;
  valueType: string;
  isDuplicate?: (value: string) => boolean;
  isSecrets?: boolean;
  maskingNeeded?: boolean;
  readOnly?: boolean;
  disableVarNameCheck?: boolean;
  validate?: (value: string) => string | undefined;
}

export function useTextCell({
  value,
  onUpdate,
  cellType,
  valueType,
  isDuplicate,
  isSecrets,
  maskingNeeded,
  readOnly,
  disableVarNameCheck,
  validate,
}: TextCellOptions) {
  const commands = useCommands();
  const secret = Boolean(isSecrets || maskingNeeded);
  const shown = secret ? "" : shownValueOf(value);
  const [text, setText] = useState(shown);
  /** The decrypted text while a secret is revealed; undefined otherwise. */
  const [revealed, setRevealed] = useState<string | undefined>(undefined);
  const [error, setError] = useState("");
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const id = `cell-${useId().replace(/[^A-Za-z0-9_-]/g, "")}`;

  useChangeEffect(() => {
    if (!secret) setText(shownValueOf(value));
    else {
      setRevealed(undefined);
      setText("");
    }
  }, [value, secret]);

  const masked = secret && value !== "" && revealed === undefined;

  const reveal = async () => {
    if (readOnly || busy) return;
    setBusy(true);
    const r = await commands.call("decrypt_secret", { secret: value });
    setBusy(false);
    if (!r.success) {
      setError("The value could not be decrypted.");
      return;
    }
    setError("");
    setRevealed(r.data);
    setText(r.data);
  };
  // The revealed text is edited at once; leaving the cell hides it again.
  useEffect(() => {
    if (revealed !== undefined) input.current?.focus();
  }, [revealed]);

  // The field's own text: its last keys may not have been rendered yet.
  const commit = async (typed: string) => {
    if (readOnly || busy) return;
    setOpen(false);
    if (secret) {
      const before = revealed ?? "";
      // A revealed value left as it was is not written again (a new nonce would change the file).
      if (typed === before) {
        setRevealed(undefined);
        setText("");
        setError("");
        return;
      }
      const reason = validate
        ? validate(typed)
        : checkCell({ cellType, value: typed, valueType, disableVarNameCheck, isDuplicate });
      if (reason) return setError(reason);
      setBusy(true);
      const r = await commands.call("encrypt_secret", { secret: typed });
      setBusy(false);
      if (!r.success) return setError("The value could not be encrypted.");
      setError("");
      setRevealed(undefined);
      setText("");
      onUpdate(r.data);
      return;
    }
    if (typed === shown) return setError("");
    const reason = validate
      ? validate(typed)
      : checkCell({ cellType, value: typed, valueType, disableVarNameCheck, isDuplicate });
    if (reason) return setError(reason);
    setError("");
    onUpdate(typed);
  };

  // A cell removed while it holds typed text (scrolled out of a long list, its tab closed by a
  // shortcut) gets no blur, nor does one whose form's button is pressed before the blur: the text is
  // handed over as a blur would.
  const leave = useLeaveCommit((typed) => void commit(typed));

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter") {
      e.preventDefault();
      leave.entered(e.currentTarget.value);
    } else if (e.key === "Backspace" && !secret && isVariableReference(value) && text === shown) {
      e.preventDefault();
      setText("");
      onUpdate("");
    } else if (e.key === "Escape") {
      leave.taken();
      setOpen(false);
      setText(secret ? (revealed ?? "") : shown);
      setError("");
    }
  };

  const reference = !secret && isVariableReference(value) && text === shown;
  return {
    secret,
    shown,
    text,
    setText,
    error,
    setError,
    open,
    setOpen,
    busy,
    input,
    id,
    masked,
    reveal,
    leave,
    onKeyDown,
    reference,
  };
}
