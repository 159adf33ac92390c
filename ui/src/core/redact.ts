// Kept apart from the debug log's cipher, whose tables are built when its module loads: the
// telemetry that the start script carries needs only this.
export const REDACTED = "[redacted]";

// Credentials that companion programs print must not reach a shared report, even encrypted.
const REDACTIONS: [RegExp, string][] = [
  [/(authorization["']?\s*[:=]\s*["']?)[^"'\r\n]*/gi, `$1${REDACTED}`],
  [/((?:access|refresh|id)[_-]?token["']?\s*[:=]\s*["']?)[^"'\s,;&}\]]+/gi, `$1${REDACTED}`],
  [/(--token=)(?:"[^"]*"|'[^']*'|\S+)/g, `$1${REDACTED}`],
  [/\b(Basic|Bearer)\s+[A-Za-z0-9._~+/=-]+/g, `$1 ${REDACTED}`],
];

// Most lines hold none of the words the patterns need; one test spares them four replaces.
const MAY_HOLD_SECRET = /authorization|token|basic|bearer/i;

export function redactLogText(text: string): string {
  if (!MAY_HOLD_SECRET.test(text)) return text;
  let out = text;
  for (const [pattern, replacement] of REDACTIONS) out = out.replace(pattern, replacement);
  return out;
}
