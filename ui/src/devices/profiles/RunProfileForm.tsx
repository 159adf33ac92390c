// The run-profile form: a controlled view over the profile; every rule lives in runProfileForm.
import { type CSSProperties, useState } from "react";
import {
  type BrowserProfile,
  Browser,
  type DesktopOsProfile,
  DEFAULT_TIMEOUTS,
  addBrowser,
  addView,
  browsersOffered,
  canAddBrowser,
  canAddOs,
  canAddView,
  EmulatedDevices,
  limitsOf,
  maxParallelism,
  newOsRow,
  osRowsOf,
  setBrowser,
  setParallelism,
  switchTestType,
  totalProfiles,
  unusedOs,
} from "../../core/runProfileForm";
import type { RunProfile } from "../../core/runProfiles";
import {
  Button,
  ButtonVariant,
  ChoiceGroup,
  CollapsibleSection,
  DescriptionEditor,
  Dropdown,
  InfoTooltip,
  Text,
  TextInput,
  Toggle,
  useTheme,
  useChangeEffect,
} from "../../kit";
import { Row } from "./FormRow";
import { MobileDevicesSection } from "./MobileDevicesSection";
import { SearchPicker } from "./SearchPicker";

export interface RunProfileFormProps {
  profile: RunProfile;
  onChange: (next: RunProfile) => void;
  /** The project's automation types. */
  testTypes: readonly string[];
  allowedMobileOs: readonly string[];
  hideMetaInfo?: boolean;
  recorderMode?: boolean;
  agent?: boolean;
}

const TYPE_LABELS: Record<string, string> = { web: "Web", api: "API", mobile: "Mobile" };
const OS_LABELS: Record<string, string> = { LOCAL: "Local", WINDOWS: "Windows", MAC: "Mac", UBUNTU: "Ubuntu" };
const BROWSER_LABELS: Record<string, string> = {
  CHROME: "Chrome",
  EDGE: "Edge",
  SAFARI: "Safari",
  FIREFOX: "Firefox",
  CHROMIUM: "Chromium",
  PLAYWRIGHT_EMULATOR: "Emulated Browser",
};

/** A number field that reports on blur; `0` shows empty. */
function NumberField({
  value,
  onValue,
  width = 70,
  disabled,
  placeHolder,
  testId,
}: {
  value: number | undefined;
  onValue: (n: number) => void;
  width?: number;
  disabled?: boolean;
  placeHolder?: string;
  testId?: string;
}) {
  const [text, setText] = useState(value ? String(value) : "");
  useChangeEffect(() => setText(value ? String(value) : ""), [value]);
  const take = () => {
    const n = Number(text);
    if (text.trim() !== "" && Number.isFinite(n) && n !== value) onValue(n);
  };
  return (
    <span data-testid={testId}>
      <TextInput
        value={text}
        onChange={setText}
        onBlur={take}
        commitOnEnter
        width={width}
        disabled={disabled}
        placeHolder={placeHolder}
      />
    </span>
  );
}

export function RunProfileForm(props: RunProfileFormProps) {
  const { profile: p, onChange, hideMetaInfo, recorderMode, agent = false } = props;
  const palette = useTheme();
  const testType = p.testType ?? props.testTypes[0] ?? "web";
  const mobile = testType === "mobile";
  const web = testType === "web";
  const typeChoices = props.testTypes.includes(testType) ? [...props.testTypes] : [...props.testTypes, testType];
  const auto = !mobile && !p.parallelism;

  return (
    <div
      data-testid="run-profile-form"
      style={{ display: "flex", flexDirection: "column", gap: 10, padding: "6px 2px" }}
    >
      {!hideMetaInfo && (
        <DescriptionEditor
          description={p.description ?? ""}
          optional
          onSaveDescription={(description) => onChange({ ...p, description })}
        />
      )}
      {!hideMetaInfo && !agent && typeChoices.length > 1 && (
        <Row label="Test type:" testId="profile-test-type">
          <ChoiceGroup
            items={typeChoices.map((t) => ({
              key: t,
              label: TYPE_LABELS[t] ?? t,
              disabled: !props.testTypes.includes(t),
            }))}
            selectedItem={testType}
            onselectionchange={(t) => onChange(switchTestType({ ...p, testType }, t))}
          />
        </Row>
      )}
      {mobile && (
        <Row label="Mobile OS:" testId="profile-mobile-os">
          <ChoiceGroup
            items={props.allowedMobileOs.map((o) => ({ key: o, label: o === "ios" ? "iOS" : "Android" }))}
            selectedItem={p.mobileOs}
            onselectionchange={(mobileOs) => onChange({ ...p, mobileOs })}
          />
        </Row>
      )}
      {web && (
        <Row label="Headless mode:" testId="profile-headless">
          <Toggle checked={p.headless === true} onToggle={(headless) => onChange({ ...p, headless })} />
        </Row>
      )}
      {!recorderMode && (
        <Row label="No. of Parallel Runs:" testId="profile-parallel">
          {!mobile && (
            <ChoiceGroup
              items={[
                { key: "auto", label: "Auto" },
                { key: "override", label: "Override" },
              ]}
              selectedItem={auto ? "auto" : "override"}
              onselectionchange={(k) => onChange(setParallelism(p, k === "auto" ? 0 : 4))}
            />
          )}
          <NumberField
            testId="profile-parallel-count"
            value={p.parallelism || (mobile ? 1 : 0)}
            placeHolder={auto ? "auto" : "1"}
            disabled={auto}
            onValue={(n) => onChange(setParallelism(p, Math.min(Math.max(n, 1), maxParallelism(testType))))}
          />
        </Row>
      )}
      {!recorderMode && !agent && (
        <Row label="Retry failed tests:" testId="profile-retry">
          <Toggle checked={(p.retryCount ?? 0) > 0} onToggle={(on) => onChange({ ...p, retryCount: on ? 1 : 0 })} />
          {(p.retryCount ?? 0) > 0 && (
            <>
              <Text variant="medium">No. of retries:</Text>
              <NumberField
                testId="profile-retry-count"
                value={p.retryCount}
                onValue={(n) => onChange({ ...p, retryCount: Math.min(Math.max(Math.round(n), 1), 10) })}
              />
            </>
          )}
        </Row>
      )}
      {web && <BrowserMatrix profile={p} onChange={onChange} agent={agent} />}
      {mobile && <MobileDevicesSection profile={p} onChange={onChange} />}
      {web && !hideMetaInfo && !agent && (
        <Text variant="mediumSemiBold">{`Total profiles configured = ${totalProfiles(osRowsOf(p))}`}</Text>
      )}
      {!recorderMode && !agent && (
        <div style={{ borderTop: `1px solid ${palette.lineGrey}`, paddingTop: 6 }}>
          <CollapsibleSection title="Advanced Configuration">
            <AdvancedConfig profile={p} onChange={onChange} testType={testType} />
          </CollapsibleSection>
        </div>
      )}
    </div>
  );
}

function BrowserMatrix({
  profile: p,
  onChange,
  agent,
}: {
  profile: RunProfile;
  onChange: (next: RunProfile) => void;
  agent: boolean;
}) {
  const palette = useTheme();
  const limits = limitsOf(p, agent);
  const rows = osRowsOf(p);
  const setRows = (next: DesktopOsProfile[]) => onChange({ ...p, desktopOsProfiles: next });
  const setRow = (i: number, row: DesktopOsProfile) => setRows(rows.map((r, j) => (j === i ? row : r)));
  const setBrowserAt = (i: number, k: number, b: BrowserProfile) =>
    setRow(i, { ...rows[i], browserProfiles: rows[i].browserProfiles.map((x, j) => (j === k ? b : x)) });
  return (
    <div
      data-testid="browser-matrix"
      style={{
        border: `1px solid ${palette.lineGrey}`,
        borderRadius: 6,
        padding: 8,
        display: "flex",
        flexDirection: "column",
        gap: 8,
      }}
    >
      <div style={OS_LINE}>
        <span style={OS_COLUMN} />
        <div style={{ ...BROWSERS_COLUMN, display: "grid", gridTemplateColumns: "200px 1fr", gap: 8 }}>
          <Text variant="smallSemiBold">Browser</Text>
          <Text variant="smallSemiBold">Resolutions</Text>
        </div>
      </div>
      {rows.map((row, i) => (
        <div key={row.os + i} data-testid="os-row" style={OS_LINE}>
          <div style={{ ...OS_COLUMN, display: "flex", flexDirection: "column", gap: 4 }}>
            {limits.cloud ? (
              <Dropdown
                current={row.os}
                optionValues={[row.os, ...unusedOs(rows)].map((o) => ({ key: o, text: OS_LABELS[o] ?? o }))}
                onOptionChange={(os) => setRow(i, { ...row, os })}
              />
            ) : (
              <Text variant="mediumSemiBold">{OS_LABELS[row.os] ?? row.os}</Text>
            )}
            {limits.cloud && rows.length > 1 && (
              <Button
                variant={ButtonVariant.action2}
                text="Remove OS"
                onClick={() => setRows(rows.filter((_, j) => j !== i))}
              />
            )}
          </div>
          <div style={{ ...BROWSERS_COLUMN, display: "flex", flexDirection: "column", gap: 6 }}>
            {row.browserProfiles.map((b, k) => (
              <div
                key={b.browser + k}
                data-testid="browser-row"
                style={{ display: "grid", gridTemplateColumns: "200px 1fr", gap: 8 }}
              >
                <div style={{ display: "flex", gap: 4, alignItems: "flex-start" }}>
                  <Dropdown
                    width={160}
                    current={b.browser}
                    optionValues={browsersOffered(limits)
                      .filter((x) => x === b.browser || !row.browserProfiles.some((y) => y.browser === x))
                      .map((x) => ({ key: x, text: BROWSER_LABELS[x] ?? x }))}
                    onOptionChange={(x) => setBrowserAt(i, k, setBrowser(b, x))}
                  />
                  {row.browserProfiles.length > 1 && (
                    <Button
                      variant={ButtonVariant.icon2}
                      tooltip="Remove browser"
                      iconProps={{ name: "action-delete" }}
                      onClick={() =>
                        setRow(i, { ...row, browserProfiles: row.browserProfiles.filter((_, j) => j !== k) })
                      }
                    />
                  )}
                </div>
                <ViewProfiles
                  browser={b}
                  onChange={(next) => setBrowserAt(i, k, next)}
                  canAdd={canAddView(b, limits)}
                  addView={() => setBrowserAt(i, k, addView(b, limits))}
                />
              </div>
            ))}
            {canAddBrowser(row, limits) && (
              <div>
                <Button
                  variant={ButtonVariant.action2}
                  text="+ Add Browser"
                  dataTestId="add-browser"
                  onClick={() => setRow(i, addBrowser(row, limits))}
                />
              </div>
            )}
          </div>
        </div>
      ))}
      {canAddOs(rows, limits) && (
        <div>
          <Button
            variant={ButtonVariant.action2}
            text="+ Add OS"
            onClick={() => setRows([...rows, newOsRow(unusedOs(rows)[0])])}
          />
        </div>
      )}
    </div>
  );
}

// An OS and its browsers side by side; in a narrow editor the browsers go under the OS (the
// header's labels with them), so the resolutions keep their fields inside the form.
const OS_LINE: CSSProperties = { display: "flex", flexWrap: "wrap", gap: 8 };
const OS_COLUMN: CSSProperties = { flex: "0 0 120px" };
const BROWSERS_COLUMN: CSSProperties = { flex: "1 1 410px", minWidth: 0 };

function ViewProfiles({
  browser: b,
  onChange,
  canAdd,
  addView: add,
}: {
  browser: BrowserProfile;
  onChange: (b: BrowserProfile) => void;
  canAdd: boolean;
  addView: () => void;
}) {
  const emulated = b.browser === Browser.PLAYWRIGHT_EMULATOR;
  const setView = (i: number, v: BrowserProfile["viewProfiles"][number]) =>
    onChange({ ...b, viewProfiles: b.viewProfiles.map((x, j) => (j === i ? v : x)) });
  const remove = (i: number) => onChange({ ...b, viewProfiles: b.viewProfiles.filter((_, j) => j !== i) });
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
      {b.viewProfiles.map((v, i) =>
        emulated ? (
          <EmulatorPicker
            key={i}
            device={v.device ?? ""}
            onPick={(device) => setView(i, { device })}
            onRemove={() => remove(i)}
          />
        ) : (
          <div
            key={i}
            data-testid="resolution"
            style={{ display: "flex", flexWrap: "wrap", alignItems: "center", gap: 6 }}
          >
            <NumberField
              value={v.resolution?.x}
              onValue={(x) => setView(i, { resolution: { x, y: v.resolution?.y ?? 0 } })}
            />
            <Text variant="small">X</Text>
            <NumberField
              value={v.resolution?.y}
              onValue={(y) => setView(i, { resolution: { x: v.resolution?.x ?? 0, y } })}
            />
            {b.viewProfiles.length > 1 && (
              <Button
                variant={ButtonVariant.icon2}
                tooltip="Remove resolution"
                iconProps={{ name: "action-delete" }}
                onClick={() => remove(i)}
              />
            )}
          </div>
        ),
      )}
      {canAdd && (
        <div>
          <Button
            variant={ButtonVariant.action2}
            text={emulated ? "Add Emulated Browser" : "Add Resolution"}
            dataTestId="add-view"
            onClick={add}
          />
        </div>
      )}
    </div>
  );
}

const EMULATED_OPTIONS = EmulatedDevices.map((d) => ({ key: d, text: d }));

function EmulatorPicker({
  device,
  onPick,
  onRemove,
}: {
  device: string;
  onPick: (d: string) => void;
  onRemove: () => void;
}) {
  return (
    <SearchPicker
      options={EMULATED_OPTIONS}
      current={device}
      onPick={onPick}
      placeholder="Select emulator"
      onRemove={onRemove}
      removeTip="Remove emulator"
      testId="emulator-picker"
    />
  );
}

const TIMEOUT_TIPS = {
  testTimeout: [
    "Maximum time a single test can run.",
    "Test will be terminated if it is running beyond the timeout",
    "defaults to 10 minutes",
  ],
  actionTimeout: [
    "Maximum time a single action will wait for.",
    "Action will fail is it has waited for the timout and the condition is not met.",
    "All actions like Click, Input, Wait for,... use this timeout",
    "defaults to 30 seconds",
  ],
  urlLoadTimeout: [
    "Maximum time within which any URL should load.",
    "Applies for all page loads, redirects (including page loads due to UI actions like click)",
    "defaults to 30 seconds",
  ],
};

function AdvancedConfig({
  profile: p,
  onChange,
  testType,
}: {
  profile: RunProfile;
  onChange: (next: RunProfile) => void;
  testType: string;
}) {
  const palette = useTheme();
  const timeouts = { ...DEFAULT_TIMEOUTS, ...p.timeouts };
  const set = (key: keyof typeof DEFAULT_TIMEOUTS, value: number) =>
    onChange({ ...p, timeouts: { ...p.timeouts, [key]: value } });
  const rows: [keyof typeof DEFAULT_TIMEOUTS, string][] = [["testTimeout", "Test Timeout"]];
  if (testType !== "api") rows.push(["actionTimeout", "Action Timeout"]);
  if (testType === "web") rows.push(["urlLoadTimeout", "URL Load Timeout"]);
  return (
    <div data-testid="advanced-config" style={{ display: "flex", flexDirection: "column", gap: 8, paddingTop: 6 }}>
      <div style={{ border: `1px solid ${palette.lineGrey}`, borderRadius: 6, padding: 8 }}>
        <Text variant="mediumSemiBold">Timeouts:</Text>
        {rows.map(([key, label]) => (
          <Row
            key={key}
            label={
              <span style={{ display: "inline-flex", gap: 4 }}>
                <Text variant="medium">{label}</Text>
                <InfoTooltip messages={TIMEOUT_TIPS[key]} />
              </span>
            }
          >
            <NumberField
              testId={`timeout-${key}`}
              value={timeouts[key]}
              onValue={(n) => set(key, Math.max(1, Math.round(n)))}
            />
            <Text variant="small">seconds</Text>
            <Button
              variant={ButtonVariant.icon2}
              tooltip="Reset to default"
              iconProps={{ name: "action-reset" }}
              onClick={() => set(key, DEFAULT_TIMEOUTS[key])}
            />
          </Row>
        ))}
      </div>
      {testType === "web" && (
        <Row
          label={
            <span style={{ display: "inline-flex", gap: 4 }}>
              <Text variant="mediumSemiBold">Record video:</Text>
              <InfoTooltip messages={["Videos will consume more storage. Use this setting with caution!"]} />
            </span>
          }
        >
          <Dropdown
            width={160}
            current={p.advancedRunConfig?.recordVideo ?? "OFF"}
            optionValues={[
              { key: "OFF", text: "Off" },
              { key: "ON_FAILURE", text: "On failure" },
              { key: "ALWAYS", text: "Always" },
            ]}
            onOptionChange={(v) =>
              onChange({
                ...p,
                advancedRunConfig: { ...p.advancedRunConfig, recordVideo: v as "OFF" | "ON_FAILURE" | "ALWAYS" },
              })
            }
          />
        </Row>
      )}
    </div>
  );
}
