// The project's own preferences, kept in its project-preferences folder.
import { useContext, useEffect, useState } from "react";
import {
  type ProjectConfig,
  ProjectPreferenceKind,
  type ProjectRules,
  readProjectPreference,
  readProjectRules,
  writeProjectPreference,
  writeProjectRules,
} from "../../core/project";
import {
  type LocatorPreference,
  type LocatorRule,
  ProjectPreferenceCategory as C,
  locatorPreferenceError,
  projectPreferenceCategories,
  type MobileChoices,
  mobileAppPreference,
  optionsWithCurrent,
  slowDownOf,
} from "../../core/projectPreferences";
import { serviceConfig, webAppUrlOf } from "../../core/web/serviceConfig";
import {
  Button,
  ButtonVariant,
  Checkbox,
  CodeColor,
  CollapsibleSection,
  Dropdown,
  Link,
  MessageBar,
  OsMultiSelect,
  OsTabs,
  Spinner,
  Text,
  TextInput,
} from "../../kit";
import { ProjectFsContext } from "../contexts";
import { copyChromeExtension } from "../../core/resourceFiles";
import { open as openDialog } from "../../platform/dialog";
import { ConstantsTable } from "../editors/env/ConstantsTable";
import { ResourceFilesScreen } from "../explorer/ResourceFiles";
import { DialogFrame } from "../../kit/DialogFrame";
import { analytics, slots } from "../slots";
import { CategoryList, NumberField, Page, Row, StringTags, ToggleRow } from "./parts";
import { asRecord as rec } from "../../core/guards";

type Json = Record<string, unknown>;

/** One preference file: read once (missing reads as {}), every change written whole. */
function usePreferenceFile(kind: string, project: ProjectConfig) {
  const pfs = useContext(ProjectFsContext);
  const [value, setValue] = useState<Json | undefined>(undefined);
  const [error, setError] = useState("");
  useEffect(() => {
    if (pfs) void readProjectPreference(pfs, kind, project.path).then(setValue);
  }, [pfs, kind, project.path]);
  const write = async (next: Json): Promise<boolean> => {
    if (!pfs) return false;
    const r = await writeProjectPreference(pfs, kind, next, project.path);
    if (!r.success) {
      setError(`Error writing to file! Check if file ${r.path} is corrupt or being used by other process.`);
      return false;
    }
    setError("");
    setValue(next);
    return true;
  };
  return { value, write, error, setError };
}

function ErrorBar({ text, onDismiss }: { text: string; onDismiss: () => void }) {
  return text ? (
    <MessageBar type="error" onDismiss={onDismiss}>
      {text}
    </MessageBar>
  ) : null;
}

function General({ project }: { project: ProjectConfig }) {
  const tcm = project.testCaseManagementConfig as { enabled?: boolean; config_data?: Record<string, unknown> };
  return (
    <Page title="Project Details:">
      <Text variant="medium">{`Name: ${project.name}`}</Text>
      <Text variant="medium">{`ID: ${project.id}`}</Text>
      <Text variant="medium">
        {project.mode === "agent" ? "AI Agent Execution Mode" : project.automationTypes.join(", ")}
      </Text>
      <Row label="Project settings can be updated from the web portal">
        <Button
          variant={ButtonVariant.secondary}
          text="Update Project"
          onClick={() => void import("../../platform/opener").then((o) => o.openUrl(webAppUrlOf()))}
        />
      </Row>
      <Text variant="medium">{`Test case management configurations can be ${tcm?.enabled ? "updated" : "integrated"} from the web portal`}</Text>
      {Object.entries(tcm?.config_data ?? {}).map(([k, v]) => (
        <Text
          key={k}
          variant="small"
          codeVariant={CodeColor.grey}
        >{`${k.toUpperCase()} : ${typeof v === "string" ? v : JSON.stringify(v)}`}</Text>
      ))}
    </Page>
  );
}

function LocatorRuleEditor({
  title,
  rule,
  onChange,
}: {
  title: string;
  rule: LocatorRule;
  onChange: (r: LocatorRule) => void;
}) {
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <Text variant="mediumSemiBold">{title}</Text>
      <div style={{ display: "flex", gap: 16 }}>
        <Checkbox label="ID" checked={rule.id === true} onChange={(v) => onChange({ ...rule, id: v })} />
        <Checkbox
          label="Tag name"
          checked={rule.tagName === true}
          onChange={(v) => onChange({ ...rule, tagName: v })}
        />
        <Checkbox
          label="Inner text"
          checked={rule.innerText === true}
          onChange={(v) => onChange({ ...rule, innerText: v })}
        />
      </div>
      <Row label="Attributes:">
        <StringTags
          tags={rule.attributes ?? []}
          onTagsChange={(tags: string[]) => onChange({ ...rule, attributes: tags })}
        />
      </Row>
      <Row label="CSS Regex:">
        <StringTags
          tags={rule.cssRegex ?? []}
          onTagsChange={(tags: string[]) => onChange({ ...rule, cssRegex: tags })}
        />
      </Row>
    </div>
  );
}

function Recorder({ project }: { project: ProjectConfig }) {
  const file = usePreferenceFile(ProjectPreferenceKind.LOCATOR, project);
  if (!file.value) return <Spinner />;
  const pref = file.value as LocatorPreference;
  const update = async (next: LocatorPreference) => {
    const invalid = locatorPreferenceError(next);
    if (invalid) return file.setError(invalid);
    if (await file.write(next as Json)) analytics.trackEvent("updated_locator_preference");
  };
  return (
    <Page title="Locator Preference:">
      <ErrorBar text={file.error} onDismiss={() => file.setError("")} />
      <LocatorRuleEditor
        title="Ignore Locators:"
        rule={pref.ignoreLocators ?? {}}
        onChange={(r) => void update({ ...pref, ignoreLocators: r })}
      />
      <LocatorRuleEditor
        title="Preferred Locators:"
        rule={pref.preferredLocators ?? {}}
        onChange={(r) => void update({ ...pref, preferredLocators: r })}
      />
      <CollapsibleSection title="Advanced" defaultExpanded={false}>
        <ToggleRow
          label="Use exact nested element locator (do not use parent)"
          info={[
            "By default if the action is on an element and if the parent is an interactable element (like button, link etc), then the parent locator is used.",
            "Turning this ON will will always use the exact element locator. e.g. If you click on a span or img inside a button, then the span or img locator will be used instead of the button locator.",
          ]}
          checked={pref.useExactLocator === true}
          onToggle={(on) => void update({ ...pref, useExactLocator: on })}
        />
        <ToggleRow
          label="Disable table index based locators"
          info={[
            "By default table elements are picked by row and column ids, to reuse the same locator for different table cells.",
            "Turning this ON will disable the table locators and use normal locators like other elements.",
          ]}
          checked={pref.disableTableIndex === true}
          onToggle={(on) => void update({ ...pref, disableTableIndex: on })}
        />
      </CollapsibleSection>
    </Page>
  );
}

/** The stored extension (a click shows the resource files) and the picker that copies one in. */
function ExtensionRow({
  project,
  path,
  onPicked,
}: {
  project: ProjectConfig;
  path?: string;
  onPicked: (path: string) => void;
}) {
  const pfs = useContext(ProjectFsContext);
  const [error, setError] = useState("");
  const [showResources, setShowResources] = useState(false);
  const choose = async () => {
    if (!pfs) return;
    setError("");
    let chosen: string | null;
    try {
      chosen = await openDialog({ title: "Choose .zip file", filters: [{ name: "Data files", extensions: ["zip"] }] });
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
      return;
    }
    if (!chosen) return;
    const r = await copyChromeExtension(pfs, chosen, project.path);
    if (r.success) onPicked(r.data);
    else setError(r.error);
  };
  return (
    <>
      <Row
        label="Extension .zip file: "
        info={[
          "Pick the extension .zip file to be installed. You can manage the file from Test Data > Resources",
          "Using extensions will always open Chromium and without headless mode! Please reach out to Kestrion support for further assistance.",
        ]}
      >
        <span data-testid="extension-path">
          <Link onClick={() => (path ? setShowResources(true) : void choose())}>
            {path || "choose extension .zip file"}
          </Link>
        </span>
        <Button
          variant={ButtonVariant.action2}
          text="Choose extension .zip file"
          iconProps={{ name: "action-add-file" }}
          onClick={() => void choose()}
        />
      </Row>
      {error && (
        <Text variant="small" codeVariant={CodeColor.red}>
          {error}
        </Text>
      )}
      {showResources && (
        <DialogFrame
          title="Manage Resource Files"
          width="90vw"
          height="85vh"
          onDismiss={() => setShowResources(false)}
          testId="nav-dialog-resources"
        >
          <ResourceFilesScreen project={project} />
        </DialogFrame>
      )}
    </>
  );
}

function WebApp({ project }: { project: ProjectConfig }) {
  const file = usePreferenceFile(ProjectPreferenceKind.WEBAPP, project);
  if (!file.value) return <Spinner />;
  const v = file.value as {
    autoheal?: boolean;
    flutterApp?: boolean;
    networkLogTracing?: { enabled?: boolean; domains?: string[] };
    consoleLogTracing?: { enabled?: boolean; allowedTypes?: string[] };
    chromeExtensionSetting?: { enabled?: boolean; extensionPath?: string };
    browserOptions?: { enableGpu?: boolean; enableWebSecurity?: boolean; launchArgs?: string[] };
    slowDown?: number;
  };
  const set = (next: Partial<typeof v>) => void file.write({ ...v, ...next } as Json);
  const slow = v.slowDown ?? 0;
  return (
    <Page title="Web App Confguration:">
      <ErrorBar text={file.error} onDismiss={() => file.setError("")} />
      <ToggleRow label="Auto-heal:" checked={v.autoheal === true} onToggle={(on) => set({ autoheal: on })} />
      <ToggleRow label="Flutter App: " checked={v.flutterApp === true} onToggle={(on) => set({ flutterApp: on })} />
      <ToggleRow
        label="Trace Network Logs:"
        checked={v.networkLogTracing?.enabled === true}
        onToggle={(on) => set({ networkLogTracing: { ...v.networkLogTracing, enabled: on } })}
      />
      {v.networkLogTracing?.enabled && (
        <>
          <Row
            label="Trace Domains: "
            info={[
              "Include your application domains to avoid unwanted logs to tracked. (All domains are tracked if left empty)",
            ]}
          >
            <StringTags
              tags={v.networkLogTracing.domains ?? []}
              placeholder="Input domain and press Space/Enter to add it"
              onTagsChange={(d: string[]) => set({ networkLogTracing: { ...v.networkLogTracing, domains: d } })}
            />
          </Row>
          <Row
            label="Request types: "
            info={[
              "Only FETCH, XHR, WEBSOCKET requests are traced.",
              "Other types like document, javascript, css, font, media... are not traced to avoid memory overload",
            ]}
          >
            <Text variant="small">fetch, xhr, websocket</Text>
          </Row>
        </>
      )}
      <ToggleRow
        label="Trace Console Logs:"
        checked={v.consoleLogTracing?.enabled === true}
        onToggle={(on) => set({ consoleLogTracing: { ...v.consoleLogTracing, enabled: on } })}
      />
      {v.consoleLogTracing?.enabled && (
        <Row
          label="Log Types: "
          info={[
            "Include only desired log types to avoid unwanted logs to be tracked. (All log types are tracked if left empty)",
          ]}
        >
          <StringTags
            tags={v.consoleLogTracing.allowedTypes ?? []}
            suggestions={["log", "debug", "info", "error", "warning", "trace", "verbose"]}
            pickerOnly
            placeholder="Pick and add from the available log types"
            onTagsChange={(t: string[]) => set({ consoleLogTracing: { ...v.consoleLogTracing, allowedTypes: t } })}
          />
        </Row>
      )}
      <ToggleRow
        label="Install Chrome Extension:"
        checked={v.chromeExtensionSetting?.enabled === true}
        onToggle={(on) => set({ chromeExtensionSetting: { ...v.chromeExtensionSetting, enabled: on } })}
      />
      {v.chromeExtensionSetting?.enabled && (
        <ExtensionRow
          project={project}
          path={v.chromeExtensionSetting.extensionPath}
          onPicked={(extensionPath) => set({ chromeExtensionSetting: { ...v.chromeExtensionSetting, extensionPath } })}
        />
      )}
      <Text variant="mediumSemiBold">Browser Options:</Text>
      <ToggleRow
        label="Enable GPU:"
        info={[
          "GPU is disabled in browser by default to ensure faster test execution.",
          "You can enable GPU if the application under test needs a GPU (eg: 3D interactions, Canvas...).",
        ]}
        checked={v.browserOptions?.enableGpu === true}
        onToggle={(on) => set({ browserOptions: { ...v.browserOptions, enableGpu: on } })}
      />
      <ToggleRow
        label="Enable Web Security:"
        info={[
          "Web Security is disabled by default to enable cross origin testing.",
          "You can enable Web Security is the application under test needs it.",
        ]}
        checked={v.browserOptions?.enableWebSecurity === true}
        onToggle={(on) => set({ browserOptions: { ...v.browserOptions, enableWebSecurity: on } })}
      />
      <CollapsibleSection title="Advanced Settings" defaultExpanded={false}>
        <Row
          label="Launch Args:"
          info={[
            "These are additional browser launch arguments passed to the browser instance.",
            "Use custom browser args at your own risk, as some of them may alter the Kestrion functionality.",
            "You can add the entire option with value or just the option alone. Do not forget to include --. eg: --no-sandbox or --window-size=1920,1080",
          ]}
        >
          <StringTags
            tags={v.browserOptions?.launchArgs ?? []}
            placeholder="Add launch argument and press space / enter..."
            onTagsChange={(a: string[]) => set({ browserOptions: { ...v.browserOptions, launchArgs: a } })}
          />
        </Row>
      </CollapsibleSection>
      <ToggleRow
        testId="webapp-slow-down"
        label="Slow down execution:"
        info={[
          "Slow motion mode!",
          "Adds a delay of given duration milliseconds between each UI action.",
          "Applies for all web tests.",
        ]}
        checked={slow > 0}
        onToggle={(on) => set({ slowDown: slowDownOf(on) })}
      />
      {slow > 0 && (
        <NumberField
          value={slow}
          min={0}
          max={10000}
          step={100}
          onChange={(n) => set({ slowDown: n })}
          onReset={() => set({ slowDown: 0 })}
        />
      )}
    </Page>
  );
}

function MobileApp({ project }: { project: ProjectConfig }) {
  const file = usePreferenceFile(ProjectPreferenceKind.MOBILEAPP, project);
  const [choices, setChoices] = useState<MobileChoices | undefined>(undefined);
  const [tab, setTab] = useState<string | undefined>(undefined);
  useEffect(() => {
    let live = true;
    slots.loadMobileChoices(project).then(
      (c) => live && setChoices(c),
      () => live && setChoices({ androidVersions: [], androidModels: [], iosRuntimes: [], iosModels: [] }),
    );
    return () => {
      live = false;
    };
  }, [project]);
  if (!file.value) return <Spinner />;
  const raw = file.value;
  const v = mobileAppPreference(raw);
  const current = tab && (v.os as readonly string[]).includes(tab) ? tab : v.os[0];
  const write = (patch: Json) => void file.write({ ...raw, ...patch });
  const android = { ...rec(raw.android), ...v.android };
  const ios = { ...rec(raw.ios), ...v.ios };
  const iosKnown = choices?.iosRuntimes !== undefined && choices.iosModels !== undefined;
  return (
    <Page title="Mobile App Confguration:">
      <ErrorBar text={file.error} onDismiss={() => file.setError("")} />
      <div data-testid="mobile-os-select">
        <OsMultiSelect selected={v.os} includeAll onUpdate={(os) => write({ os })} />
      </div>
      <OsTabs currentTab={current} setCurrentTab={setTab} allowedOs={v.os} />
      {current === "android" ? (
        <>
          <Row label="Minimum Supported Version:">
            <Dropdown
              width={260}
              current={v.android.minVersion}
              optionValues={optionsWithCurrent(choices?.androidVersions ?? [], v.android.minVersion)}
              onOptionChange={(k) => write({ android: { ...android, minVersion: k } })}
            />
          </Row>
          <Row label="Default Version:">
            <Dropdown
              width={260}
              current={v.android.defaultVersion}
              optionValues={optionsWithCurrent(choices?.androidVersions ?? [], v.android.defaultVersion)}
              onOptionChange={(k) => write({ android: { ...android, defaultVersion: k } })}
            />
          </Row>
          <Row label="Default Emulator:">
            <Dropdown
              width={260}
              current={v.android.defaultEmulator}
              optionValues={optionsWithCurrent(choices?.androidModels ?? [], v.android.defaultEmulator)}
              onOptionChange={(k) => write({ android: { ...android, defaultEmulator: k } })}
            />
          </Row>
        </>
      ) : (
        <>
          <Row label="Default Version:">
            {iosKnown ? (
              <Dropdown
                width={260}
                current={v.ios.defaultVersion}
                optionValues={optionsWithCurrent(choices.iosRuntimes ?? [], v.ios.defaultVersion, "iOS")}
                onOptionChange={(k) => write({ ios: { ...ios, defaultVersion: k } })}
              />
            ) : (
              <Text variant="small">Loading...</Text>
            )}
          </Row>
          <Row label="Default Simulator:">
            {iosKnown ? (
              <Dropdown
                width={260}
                current={v.ios.defaultSimulator}
                optionValues={optionsWithCurrent(choices.iosModels ?? [], v.ios.defaultSimulator, "iPhone")}
                onOptionChange={(k) => write({ ios: { ...ios, defaultSimulator: k } })}
              />
            ) : (
              <Text variant="small">Loading...</Text>
            )}
          </Row>
        </>
      )}
      <Text variant="mediumSemiBold">Execution configuration:</Text>
      <ToggleRow
        label="Reset app data before each test:"
        checked={v.resetData}
        onToggle={(on) => write({ executionConfig: { ...rec(raw.executionConfig), resetData: on } })}
      />
      <CollapsibleSection title="Advanced Settings" defaultExpanded={false}>
        <Row
          label="Capabilities:"
          info={[
            "These are additional Appium capabilities passed to the Appium server during session creation.",
            "Use custom capabilities at your own risk, as some of them may alter the Kestrion functionality.",
            "Include full capability name as key and its value. eg: appium:waitForIdleTimeout=0",
          ]}
        />
        <ConstantsTable
          constants={v.capabilities}
          type="text"
          disableVarNameCheck
          disableHighlight
          labels={{ key: "Capability", value: "Value", addAction: "+ Add Capability" }}
          onUpdate={(rows) =>
            write({ capabilities: rows.map((c) => ({ name: c.name, type: "text", value: c.value })) })
          }
        />
      </CollapsibleSection>
    </Page>
  );
}

function Api({ project }: { project: ProjectConfig }) {
  const file = usePreferenceFile(ProjectPreferenceKind.API, project);
  if (!file.value) return <Spinner />;
  return (
    <Page title="API Confguration:">
      <ErrorBar text={file.error} onDismiss={() => file.setError("")} />
      <ToggleRow
        label="Print all API request, response logs in tests: "
        checked={file.value.testLogs === true}
        onToggle={(on) => void file.write({ ...file.value, testLogs: on })}
      />
    </Page>
  );
}

function Libraries({ project }: { project: ProjectConfig }) {
  const file = usePreferenceFile(ProjectPreferenceKind.LIBRARY, project);
  if (!file.value) return <Spinner />;
  const rows = (Array.isArray(file.value.npmPackages) ? file.value.npmPackages : []) as {
    packageName: string;
    version: string;
  }[];
  const save = (next: typeof rows) => void file.write({ ...file.value, npmPackages: next });
  const help = serviceConfig().semverHelpUrl;
  return (
    <Page title="Add npm packages:">
      <ErrorBar text={file.error} onDismiss={() => file.setError("")} />
      <Text variant="medium">Include npm packages with versions.</Text>
      {[
        "^ (caret) for compatible updates",
        "~ (tilde) for patch-level updates",
        "* for any version",
        "Comparison operators like >=, <=, >, <",
        "Exact versions (e.g., 1.2.3)",
        "Version ranges (e.g., 1.2.3 - 2.0.0)",
        "Logical OR (||) to combine ranges",
      ].map((l) => (
        <Text key={l} variant="small" codeVariant={CodeColor.grey}>
          {l}
        </Text>
      ))}
      {help && (
        <Link onClick={() => void import("../../platform/opener").then((o) => o.openUrl(help))}>
          Semantic versioning
        </Link>
      )}
      <div style={{ display: "grid", gridTemplateColumns: "1fr 160px 32px", gap: 6, alignItems: "center" }}>
        <Text variant="smallSemiBold">npm package name</Text>
        <Text variant="smallSemiBold">version</Text>
        <span />
        {rows.map((r, i) => (
          <Libraryrow
            key={i}
            row={r}
            onChange={(next) => save(rows.map((x, j) => (j === i ? next : x)))}
            onRemove={() => save(rows.filter((_, j) => j !== i))}
          />
        ))}
      </div>
      <div>
        <Button
          variant={ButtonVariant.action2}
          text="Add npm package"
          iconProps={{ name: "action-plus" }}
          onClick={() => save([...rows, { packageName: "", version: "" }])}
        />
      </div>
    </Page>
  );
}

function Libraryrow({
  row,
  onChange,
  onRemove,
}: {
  row: { packageName: string; version: string };
  onChange: (r: { packageName: string; version: string }) => void;
  onRemove: () => void;
}) {
  return (
    <>
      <TextInput
        defaultValue={row.packageName}
        onBlur={(t) => t !== row.packageName && onChange({ ...row, packageName: t })}
      />
      <TextInput defaultValue={row.version} onBlur={(t) => t !== row.version && onChange({ ...row, version: t })} />
      <Button
        variant={ButtonVariant.icon2}
        ariaLabel="Remove"
        iconProps={{ name: "action-delete" }}
        onClick={onRemove}
      />
    </>
  );
}

const RULE_FIELDS: { key: keyof ProjectRules; label: string; example: string }[] = [
  {
    key: "appDetails",
    label: "1. Description of the application (optional)",
    example: "e.g. An online store where shoppers browse products, fill a cart and check out.",
  },
  {
    key: "appRules",
    label: "2. Application specific rules (optional)",
    example: "e.g. Close the cookie banner before any other step.",
  },
  {
    key: "personas",
    label: "3. Description of the personas (optional)",
    example: "e.g. Guest shopper: no account, pays by card.",
  },
  {
    key: "agentInstructions",
    label: "4. Instructions for the AI Agent (optional)",
    example: "e.g. Prefer visible text over icons when choosing buttons.",
  },
];

function Rules({ project }: { project: ProjectConfig }) {
  const pfs = useContext(ProjectFsContext);
  const [loaded, setLoaded] = useState<ProjectRules | undefined>(undefined);
  const [rules, setRules] = useState<ProjectRules>({});
  const [error, setError] = useState("");
  useEffect(() => {
    if (!pfs) return;
    readProjectRules(pfs, project.path).then(
      (r) => {
        setLoaded(r);
        setRules(r);
      },
      () => setError("Failed to load project rules"),
    );
  }, [pfs, project.path]);
  if (!loaded) return error ? <ErrorBar text={error} onDismiss={() => setError("")} /> : <Spinner />;
  const changed = RULE_FIELDS.some((f) => (rules[f.key] ?? "") !== (loaded[f.key] ?? ""));
  const clearable = RULE_FIELDS.slice(0, 3).some((f) => (rules[f.key] ?? "") !== "");
  return (
    <Page title="Project Rules (Execution with AI Agent)">
      <ErrorBar text={error} onDismiss={() => setError("")} />
      <Text variant="small">
        These rules are stored per-project and will be used to guide the AI Agent during the execution.
      </Text>
      {RULE_FIELDS.map((f) => (
        <div key={f.key}>
          <Text variant="small" block>
            {f.label}
          </Text>
          <TextInput
            multiline
            value={rules[f.key] ?? ""}
            onChange={(t) => setRules({ ...rules, [f.key]: t })}
            placeHolder={f.example}
          />
        </div>
      ))}
      <div style={{ display: "flex", gap: 8 }}>
        <Button
          text="Save"
          disabled={!changed}
          onClick={async () => {
            if (!pfs) return;
            const r = await writeProjectRules(pfs, rules, project.path);
            if (r.success) setLoaded(rules);
            else setError("Failed to save project rules");
          }}
        />
        <Button variant={ButtonVariant.secondary} text="Reset" onClick={() => setRules(loaded)} />
        <Button
          variant={ButtonVariant.secondary}
          text="Clear"
          disabled={!clearable}
          onClick={() => setRules({ appDetails: "", appRules: "", personas: "", agentInstructions: "" })}
        />
      </div>
    </Page>
  );
}

export function ProjectPreferencesScreen({ project }: { project: ProjectConfig }) {
  const { categories, first } = projectPreferenceCategories(project);
  const [current, setCurrent] = useState<string>(first);
  return (
    <div data-testid="project-preferences-screen" style={{ display: "flex", minHeight: 420, height: "100%" }}>
      <CategoryList categories={categories} current={current} onPick={setCurrent} />
      {current === C.GENERAL && <General project={project} />}
      {current === C.RECORDER && <Recorder project={project} />}
      {current === C.WEBAPP && <WebApp project={project} />}
      {current === C.MOBILEAPP && <MobileApp project={project} />}
      {current === C.API && <Api project={project} />}
      {current === C.LIBRARIES && <Libraries project={project} />}
      {current === C.PROJECT_RULES && <Rules project={project} />}
    </div>
  );
}
