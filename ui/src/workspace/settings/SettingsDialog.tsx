// The user's settings: appearance, test execution, editor and tracking.
import { useContext, useEffect, useState } from "react";
import { joinPath } from "../../core/fileSystem";
import type { EditorPreferences, TestExecutionPreferences } from "../../core/preferences";
import { type ProjectConfig, ProjectPreferenceKind, readProjectPreference } from "../../core/project";
import { SettingsCategory, settingsCategories, slowDownOf } from "../../core/projectPreferences";
import { Link, MessageBar, Spinner, SwitchToggle, Text } from "../../kit";
import { ProjectFsContext, UserPreferenceContext } from "../contexts";
import { isPlainSegment } from "../explorer/ExplorerPanel";
import { appStores } from "../services";
import { slots } from "../slots";
import { CategoryList, NumberField, Page, Row, ToggleRow } from "./parts";

function Appearance() {
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  const zoom = userPreference.zoomLevel ?? 100;
  return (
    <Page title="Appearance:">
      <Row label="App theme">
        <SwitchToggle
          leftLabel="Light"
          rightLabel="Dark"
          current={userPreference.theme === "light" ? "left" : "right"}
          onToggle={(s) =>
            void updateUserPreference((latest) => ({ ...latest, theme: s === "left" ? "light" : "dark" }), true)
          }
        />
      </Row>
      <Row label="Zoom %">
        <NumberField
          value={zoom}
          min={25}
          max={400}
          step={5}
          onChange={(v) => void updateUserPreference((latest) => ({ ...latest, zoomLevel: v }), true)}
          onReset={() => void updateUserPreference((latest) => ({ ...latest, zoomLevel: 100 }), true)}
        />
      </Row>
    </Page>
  );
}

function TestExecution({ project }: { project: ProjectConfig }) {
  const pfs = useContext(ProjectFsContext);
  const [prefs, setPrefs] = useState<TestExecutionPreferences | undefined>(undefined);
  const [autoheal, setAutoheal] = useState(false);
  const [notice, setNotice] = useState("");
  const web = project.automationTypes.includes("web");
  const mobile = project.automationTypes.includes("mobile");
  useEffect(() => {
    void appStores().then(async (s) => setPrefs(await s.preferences.readTestExecutionPreferences()));
    if (pfs)
      void readProjectPreference(pfs, ProjectPreferenceKind.WEBAPP, project.path).then((p) =>
        setAutoheal(p.autoheal === true),
      );
  }, [pfs, project.path]);
  if (!prefs) return <Spinner />;
  const write = async (next: TestExecutionPreferences) => {
    setPrefs(next);
    const { preferences } = await appStores();
    const r = await preferences.writeTestExecutionPreferences(next);
    if (!r.success)
      setNotice(
        "Error writing to file! Check if file test-execution.preference is corrupt or being used by other process.",
      );
  };
  const slow = prefs.slowDown ?? 0;
  const openArchive = async () => {
    if (!pfs || !isPlainSegment(project.id)) return setNotice("No reports archived yet!");
    const dir = joinPath(pfs.env.appDataDir, ".target", project.id, "reports-archive");
    if (!(await pfs.exists(dir))) return setNotice("No reports archived yet!");
    await pfs.env.openPath?.(dir);
  };
  return (
    <Page title="Test Execution:">
      {notice && (
        <MessageBar type="severeWarning" onDismiss={() => setNotice("")}>
          {notice}
        </MessageBar>
      )}
      {web && (
        <ToggleRow
          label="Slow down Web Test execution:"
          info={[
            "Slows down the test exection by given duration milliseconds, so you can see what is going on",
            "Applicable only for web tests.",
            "Slow down setting is for test development purpose only. For test execution in CLI, use the slow down setting in the Project Preferences > Web App Settings.",
          ]}
          checked={slow > 0}
          onToggle={(on) => void write({ ...prefs, slowDown: slowDownOf(on) })}
        />
      )}
      {web && slow > 0 && (
        <NumberField
          value={slow}
          min={0}
          max={10000}
          step={100}
          suffix="milliseconds"
          onChange={(v) => void write({ ...prefs, slowDown: v })}
          onReset={() => void write({ ...prefs, slowDown: 0 })}
        />
      )}
      {web && (
        <ToggleRow
          label="Keep browser open:"
          info={[
            "Keep the browser open after test execution is done.",
            "This is applicable only for web test cases.",
            "Keep browser open setting is for test development purpose only. This will not be applied for test exection in CLI.",
          ]}
          checked={prefs.keepBrowserOpen === true}
          onToggle={(on) => void write({ ...prefs, keepBrowserOpen: on })}
        />
      )}
      {mobile && (
        <ToggleRow
          label="Keep mobile app open:"
          info={[
            "Keep the mobile open after test execution is done.",
            "You can inspect the mobile device with Appium Inspector.",
            "This is applicable only for mobile test cases.",
            "Keep mobile app open setting is for test development purpose only. This will not be applied for test exection in CLI.",
          ]}
          checked={prefs.keepMobileAppOpen === true}
          onToggle={(on) => void write({ ...prefs, keepMobileAppOpen: on })}
        />
      )}
      <ToggleRow
        label="Preserve test reports history:"
        info={["Saves the html reports in the reports archive.", "This will not be applied for test exection in CLI."]}
        checked={prefs.preserveReports === true}
        onToggle={(on) => void write({ ...prefs, preserveReports: on })}
      />
      <div style={{ marginTop: -8 }}>
        <Link onClick={() => void openArchive()}>open reports archive</Link>
      </div>
      {web && autoheal && (
        <ToggleRow
          label="Create Auto-heal data for Existing Tests:"
          info={[
            "This setting will create contextual data about your tests when the tests are executed. The data will be used for auto-healing the elements.",
          ]}
          checked={prefs.collectAutohealData === true}
          onToggle={(on) => void write({ ...prefs, collectAutohealData: on })}
        />
      )}
      <slots.DiagnoseSection web={web} mobile={mobile} />
    </Page>
  );
}

function Editor() {
  const [prefs, setPrefs] = useState<EditorPreferences | undefined>(undefined);
  useEffect(() => void appStores().then(async (s) => setPrefs(await s.preferences.readEditorPreferences())), []);
  if (!prefs) return <Spinner />;
  const write = async (next: EditorPreferences) => {
    setPrefs(next);
    await (await appStores()).preferences.writeEditorPreferences(next);
  };
  return (
    <Page title="Editor:">
      <ToggleRow
        label="Always collpase code-blocks:"
        info={["Code blocks will always be in collapsed state, you can expand and edit the code."]}
        checked={prefs.alwaysCollapseCodeblocks === true}
        onToggle={(on) => void write({ ...prefs, alwaysCollapseCodeblocks: on })}
      />
      <ToggleRow
        label="Show Full Path of Components:"
        info={["Show full path of the elements and other components in the editor."]}
        checked={prefs.showBreadCrumbs === true}
        onToggle={(on) => void write({ ...prefs, showBreadCrumbs: on })}
      />
    </Page>
  );
}

function Tracking() {
  const { userPreference, updateUserPreference } = useContext(UserPreferenceContext);
  return (
    <Page title="Tracking:">
      <Text variant="mediumSemiBold">Tracking Preferences</Text>
      <ToggleRow
        testId="share-crash-logs"
        label="Share logs for crashes and failures"
        checked={!userPreference.disableHealthCheck}
        onToggle={(on) => void updateUserPreference((latest) => ({ ...latest, disableHealthCheck: !on }), false)}
      />
      <ToggleRow
        testId="share-usage-data"
        label="Share usage data to help Kestrion improve the experience"
        checked={!userPreference.disableTrackEvents}
        onToggle={(on) => void updateUserPreference((latest) => ({ ...latest, disableTrackEvents: !on }), false)}
      />
    </Page>
  );
}

export function SettingsScreen({ project }: { project: ProjectConfig }) {
  const categories = settingsCategories(project.mode === "agent");
  const [current, setCurrent] = useState<string>(SettingsCategory.APPEARANCE);
  return (
    <div data-testid="settings-screen" style={{ display: "flex", minHeight: 380, height: "100%" }}>
      <CategoryList categories={categories} current={current} onPick={setCurrent} />
      {current === SettingsCategory.APPEARANCE && <Appearance />}
      {current === SettingsCategory.TEST_EXECUTION && <TestExecution project={project} />}
      {current === SettingsCategory.EDITOR && <Editor />}
      {current === SettingsCategory.TRACKING && <Tracking />}
    </div>
  );
}
