// The recorder options: a callout beside the record button. Every change is written at once.
import { Callout, DirectionalHint } from "@fluentui/react";
import { useEffect, useRef, useState } from "react";
import {
  DEFAULT_URL_LOAD_TIMEOUT,
  RecorderPanelWidth,
  type RecorderPreferences,
  readRecorderPreferences,
  writeRecorderPreferences,
} from "../../core/recording/recorderIo";
import { BrowserSelect, Button, ButtonVariant, Checkbox, ResolutionEditor, Text, TextInput, useTheme } from "../../kit";
import { useProjectFs, useRecorder } from "../../workspace";

const BROWSERS = ["CHROMIUM", "CHROME", "EDGE"];

export default function RunSettingsDialog() {
  const palette = useTheme();
  const pfs = useProjectFs();
  const recorder = useRecorder();
  const anchor = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [advanced, setAdvanced] = useState(false);
  const [prefs, setPrefs] = useState<RecorderPreferences>({ browser: "CHROMIUM" });
  const [proposed, setProposed] = useState<{ x: number; y: number } | undefined>();

  useEffect(() => {
    if (open && pfs) void readRecorderPreferences(pfs).then(setPrefs);
  }, [open, pfs]);

  const change = (next: RecorderPreferences) => {
    setPrefs(next);
    if (pfs) void writeRecorderPreferences(pfs, next);
  };

  return (
    <div ref={anchor} style={{ display: "inline-flex" }}>
      <Button
        variant={ButtonVariant.icon2}
        tooltip="Recorder options"
        iconProps={{ name: "action-config-run" }}
        onClick={() => setOpen((o) => !o)}
        dataTestId="recorder-options"
        styles={{ root: { width: 36 } }}
      />
      {open && (
        <Callout
          target={anchor}
          onDismiss={() => setOpen(false)}
          directionalHint={DirectionalHint.bottomLeftEdge}
          styles={{ calloutMain: { background: palette.calloutBg, padding: 16, width: 340 } }}
        >
          <div data-testid="recorder-options-callout" style={{ display: "flex", flexDirection: "column", gap: 10 }}>
            <Text variant="mediumSemiBold">Recorder options</Text>
            <Row label="Browser:">
              <BrowserSelect
                current={prefs.browser}
                suggestions={BROWSERS}
                onBrowserChange={(b) => change({ ...prefs, browser: b })}
              />
            </Row>
            <Row label="Resolution:">
              {prefs.resolution ? (
                <ResolutionEditor
                  resolution={prefs.resolution}
                  onUpdate={(r) => change({ ...prefs, resolution: r })}
                  onRemove={() => change({ ...prefs, resolution: undefined })}
                />
              ) : proposed ? (
                <ResolutionEditor
                  resolution={proposed}
                  onUpdate={(r) => change({ ...prefs, resolution: r })}
                  onRemove={() => setProposed(undefined)}
                />
              ) : (
                <Button
                  variant={ButtonVariant.action}
                  text="default"
                  onClick={() => setProposed({ x: window.screen.width - RecorderPanelWidth, y: window.innerHeight })}
                />
              )}
            </Row>
            <Button variant={ButtonVariant.action} text="Advanced Settings" onClick={() => setAdvanced((a) => !a)} />
            {advanced && (
              <div style={{ display: "flex", flexDirection: "column", gap: 8, paddingLeft: 8 }}>
                <Checkbox
                  label="Run hooks: "
                  checked={!!prefs.runHooks}
                  onChange={(v) => change({ ...prefs, runHooks: v })}
                />
                <Row label="URL Load Timeout:">
                  <TextInput
                    value={String(prefs.urlLoadTimeout ?? DEFAULT_URL_LOAD_TIMEOUT)}
                    width={70}
                    onChange={(v) => {
                      const n = Number(v);
                      if (v.trim() !== "" && Number.isFinite(n) && n > 0) change({ ...prefs, urlLoadTimeout: n });
                    }}
                  />
                  <Text variant="small">seconds</Text>
                  <Button
                    variant={ButtonVariant.icon2}
                    tooltip="Reset"
                    iconProps={{ name: "action-reset" }}
                    onClick={() => change({ ...prefs, urlLoadTimeout: DEFAULT_URL_LOAD_TIMEOUT })}
                  />
                </Row>
                <Checkbox
                  label="Save new elements (applies only for next execution)"
                  checked={recorder.saveAsNewElements}
                  onChange={(v) => recorder.setSaveAsNewElements(v)}
                />
              </div>
            )}
            <div style={{ display: "flex", justifyContent: "space-between", marginTop: 6 }}>
              <Button
                variant={ButtonVariant.secondary}
                text="Reset to default"
                onClick={() => {
                  setProposed(undefined);
                  change({ browser: "CHROMIUM" });
                }}
              />
              <Button
                text="Close"
                onClick={() => {
                  change(prefs);
                  setOpen(false);
                }}
              />
            </div>
          </div>
        </Callout>
      )}
    </div>
  );
}

function Row({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
      <Text variant="small" style={{ width: 120 }}>
        {label}
      </Text>
      {children}
    </div>
  );
}
