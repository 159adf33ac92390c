// PENDING: stand-ins for what the test-data and constants screens provide (`TestDataSection`,
// `testDataFileOf`, the data parameters, `listProjectConstants`, `ImagePreview`) and for the
// page editor's `OsMultiSelect`. The editor reaches them only through this file, so taking
// theirs over is a change of imports here.
import { type CSSProperties, type ReactNode, useState } from "react";
import { Checkbox, Text } from "../../../kit";
import type { ProjectFs } from "../../../core/projectFs";
import type { Variable } from "../../../core/stepChecks";
import { ownDataFileOf } from "../../../core/testCaseEditor";
import { convertFileSrc } from "../../../platform/convertFileSrc";
import { EditorNotAvailable } from "../../slots";

export interface TestDataSectionProps {
  testFile?: string;
  dataType: string;
  label?: string;
  includeComplexData?: { advanced?: boolean; group?: boolean };
  onUpdateDataType: (kind: string) => void;
  onDataUpdate: () => void;
  /** Shown below the section (the visual-comparison images of web tests). */
  children?: ReactNode;
}

export function TestDataSection({ children }: TestDataSectionProps) {
  return (
    <div data-testid="test-data-section">
      <EditorNotAvailable name="The test data editor" />
      {children}
    </div>
  );
}

export const testDataFileOf = ownDataFileOf;

/** The variables the bound data gives its test ("testData.<column>"). */
export async function testDataParametersOf(_pfs: ProjectFs, _testFile: string, _kind: string): Promise<Variable[]> {
  return [];
}

/** The constants, URL constants and secrets of the project, as step variables. */
export async function listProjectConstants(_pfs: ProjectFs, _projectPath: string): Promise<Variable[]> {
  return [];
}

/** The URL constants (`urls.<name>`) with their value for an environment. */
export async function urlConstantsOf(
  _pfs: ProjectFs,
  _projectPath: string,
): Promise<{ name: string; valueFor: (environment: string) => Promise<string | undefined> }[]> {
  return [];
}

export function ImagePreview({ file, style }: { file: string; style?: CSSProperties }) {
  const src = file.startsWith("http") ? file : convertFileSrc(file);
  return (
    <img
      src={src}
      alt=""
      style={{ maxWidth: "90%", maxHeight: "80vh", objectFit: "contain", ...style }}
      data-testid="image-preview"
    />
  );
}

const OS_CHOICES = [
  { key: "android", label: "Android" },
  { key: "ios", label: "iOS" },
];

export function OsMultiSelect({
  selected,
  onUpdate,
  allowEmpty,
  hideLabel,
  label = "OS:",
}: {
  selected: string[];
  onUpdate: (os: string[]) => void;
  allowEmpty?: boolean;
  hideLabel?: boolean;
  label?: string;
}) {
  const [error, setError] = useState("");
  return (
    <div data-testid="os-multi-select" style={{ display: "flex", alignItems: "center", gap: 12 }}>
      {!hideLabel && <Text variant="medium">{label}</Text>}
      {OS_CHOICES.map((os) => (
        <Checkbox
          key={os.key}
          label={os.label}
          checked={selected.includes(os.key)}
          onChange={(on) => {
            const next = on ? [...selected, os.key] : selected.filter((s) => s !== os.key);
            if (next.length === 0 && !allowEmpty) {
              setError("At least one OS required!");
              return;
            }
            setError("");
            onUpdate(OS_CHOICES.map((o) => o.key).filter((k) => next.includes(k)));
          }}
        />
      ))}
      {error && (
        <Text variant="small" codeVariant="codeRed">
          {error}
        </Text>
      )}
    </div>
  );
}
