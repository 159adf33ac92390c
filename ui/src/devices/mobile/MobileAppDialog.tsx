// "Enter app details:": an app's name, OS and build files, with its ids read from the build.
import type { AppPathCache, MobileApp } from "../../core/mobile/apps";
import { Button, ButtonVariant, Dropdown, Link, MessageBar, OsMultiSelect, OsTabs, Text, TextInput } from "../../kit";
import { DialogFrame } from "../../kit/DialogFrame";
import { useMobileAppDraft } from "./useMobileAppDraft";

/** A labelled input of the form, and an id read from the build with its clear link. */
const field = (label: string, value: string | undefined, set: (v: string) => void, testId: string) => (
  <div style={{ display: "grid", gridTemplateColumns: "150px 1fr", alignItems: "center", gap: 8 }} data-testid={testId}>
    <Text variant="medium">{label}</Text>
    <TextInput value={value ?? ""} onChange={set} width={300} />
  </div>
);
const fetchedRow = (label: string, value: string, clear: () => void) => (
  <div style={{ display: "grid", gridTemplateColumns: "150px 1fr", alignItems: "center", gap: 8 }}>
    <Text variant="medium">{label}</Text>
    <span style={{ display: "inline-flex", gap: 8 }}>
      <Text variant="medium" codeVariant="codeBlue">
        {value}
      </Text>
      <Link onClick={clear}>clear</Link>
    </span>
  </div>
);

export function MobileAppDialog({
  app,
  otherNames,
  allowedOs,
  cache,
  onDismiss,
  onSave,
}: {
  app?: MobileApp;
  otherNames: string[];
  allowedOs: string[];
  cache: AppPathCache;
  onDismiss: () => void;
  onSave: (app: MobileApp) => void;
}) {
  const d = useMobileAppDraft(app, otherNames, allowedOs, cache, onSave);
  const { draft, setDraft, tab, setTab, fetched, setFetched, fetching, error, setError } = d;
  const { android, ios, setAndroid, setIos, fetchDetails, save } = d;

  return (
    <DialogFrame title="Enter app details:" onDismiss={onDismiss} width={560} testId="mobile-app-dialog">
      <div style={{ padding: "4px 18px 14px", display: "flex", flexDirection: "column", gap: 10 }}>
        {field("Name:", draft.name, (name) => setDraft({ ...draft, name }), "app-name")}
        <OsMultiSelect
          selected={draft.platforms}
          allowedOs={allowedOs}
          allowEmpty
          onUpdate={(platforms) => {
            setDraft({ ...draft, platforms });
            if (platforms.length && !platforms.includes(tab)) setTab(platforms[0]);
          }}
        />
        {draft.platforms.length > 0 && (
          <OsTabs
            currentTab={tab}
            setCurrentTab={setTab}
            allowedOs={draft.platforms.filter((o) => allowedOs.includes(o))}
          />
        )}
        {tab === "android" && draft.platforms.includes("android") && (
          <>
            {field("APK file name:", android.apkFileName, (apkFileName) => setAndroid({ apkFileName }), "apk-file")}
            {fetched.package
              ? fetchedRow("Package:", fetched.package, () =>
                  setFetched({ ...fetched, package: undefined, activities: undefined }),
                )
              : field("Package:", android.package, (pkg) => setAndroid({ package: pkg }), "apk-package")}
            {fetched.activities?.length ? (
              <div style={{ display: "grid", gridTemplateColumns: "150px 1fr", alignItems: "center", gap: 8 }}>
                <Text variant="medium">Activity (optional):</Text>
                <Dropdown
                  width={300}
                  current={android.activity}
                  options={fetched.activities}
                  onOptionChange={(activity) => setAndroid({ activity })}
                />
              </div>
            ) : (
              field("Activity (optional):", android.activity, (activity) => setAndroid({ activity }), "apk-activity")
            )}
          </>
        )}
        {tab === "ios" && draft.platforms.includes("ios") && (
          <>
            {field("IPA file name:", ios.ipaFileName, (ipaFileName) => setIos({ ipaFileName }), "ipa-file")}
            {field("APP file name:", ios.appFileName, (appFileName) => setIos({ appFileName }), "app-file")}
            {fetched.bundleId
              ? fetchedRow("Bundle id:", fetched.bundleId, () => setFetched({ ...fetched, bundleId: undefined }))
              : field("Bundle id:", ios.bundleId, (bundleId) => setIos({ bundleId }), "bundle-id")}
          </>
        )}
        {draft.platforms.length > 0 && (
          <div>
            <Button
              variant={ButtonVariant.action2}
              text={fetching ? "fetching..." : "fetch"}
              disabled={fetching}
              onClick={() => void fetchDetails()}
            />
          </div>
        )}
        {error && (
          <MessageBar type="error" onDismiss={() => setError("")}>
            {error}
          </MessageBar>
        )}
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          <Button variant={ButtonVariant.secondary} text="Cancel" onClick={onDismiss} />
          <Button text="Save" dataTestId="save-mobile-app" onClick={save} />
        </div>
      </div>
    </DialogFrame>
  );
}
