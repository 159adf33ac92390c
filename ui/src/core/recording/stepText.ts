import type { Step } from "../steps";

/** A step as one line of text: the template's words with the recorded values. */
export function stepText(step: Step): string {
  if (step.key === "comment") return `# ${step.parts[0]?.content ?? ""}`;
  const words = step.parts.map((p) => (p.type === "action" ? (p.content ?? "") : `"${p.content ?? ""}"`));
  return (step.returnData?.varName ? `${step.returnData.varName} = ` : "") + words.join(" ");
}
