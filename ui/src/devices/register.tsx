// Fills the profile, mobile-app and device slots; every screen loads on first use.
import { type ComponentProps, Suspense, lazy } from "react";
import type { FileEntry } from "../core/fileTypes";
import { MessageBar, Spinner } from "../kit";
import { loadedOnUse } from "../kit/loadedOnUse";
import { type Slots, fillSlots } from "../workspace";

const RunProfileEditor = lazy(() => import("./profiles/RunProfileEditor"));

const RunDialog = loadedOnUse(() => import("./profiles/MobileRunDialog"), {
  waiting: () => null,
  failed: (message) => <MessageBar type="error">{`The screen could not be loaded: ${message}`}</MessageBar>,
});
const ProfilePickerDialog = lazy(() => import("./profiles/ProfilePickerDialog"));
const MobileAppPicker = lazy(() => import("./mobile/MobileAppPicker"));
const MobileAppsEditor = lazy(() => import("./mobile/MobileAppsEditor"));
const DeviceCloudEditor = lazy(() => import("./mobile/DeviceCloudEditor"));
const DeviceManager = lazy(() => import("./mobile/DeviceManager"));
const DiagnoseSection = lazy(() => import("./mobile/DiagnoseDialogs"));

const wait = <Spinner label="Loading..." />;

fillSlots({
  RunProfileEditor: ({ file }: { file: FileEntry }) => (
    <Suspense fallback={wait}>
      <RunProfileEditor file={file} />
    </Suspense>
  ),
  MobileAppsEditor: ({ file }: { file: FileEntry }) => (
    <Suspense fallback={wait}>
      <MobileAppsEditor file={file} />
    </Suspense>
  ),
  DeviceCloudEditor: ({ file }: { file: FileEntry }) => (
    <Suspense fallback={wait}>
      <DeviceCloudEditor file={file} />
    </Suspense>
  ),
  DeviceManagerScreen: () => (
    <Suspense fallback={wait}>
      <DeviceManager />
    </Suspense>
  ),
  DiagnoseSection: (props: ComponentProps<Slots["DiagnoseSection"]>) => (
    <Suspense fallback={null}>
      <DiagnoseSection {...props} />
    </Suspense>
  ),
  MobileRunDialog: (props: ComponentProps<Slots["MobileRunDialog"]>) => <RunDialog {...props} />,
  ProfilePickerDialog: (props: ComponentProps<Slots["ProfilePickerDialog"]>) => (
    <Suspense fallback={null}>
      <ProfilePickerDialog {...props} />
    </Suspense>
  ),
  MobileAppPicker: (props: ComponentProps<Slots["MobileAppPicker"]>) => (
    <Suspense fallback={null}>
      <MobileAppPicker {...props} />
    </Suspense>
  ),
  loadMobileChoices: async (project) => (await import("./mobileChoices")).loadMobileChoices(project),
});

// The run dialog opens from a click: its code is fetched once start-up is over, so the click
// finds it loaded.
if (typeof window !== "undefined" && import.meta.env.MODE !== "test")
  window.setTimeout(() => void RunDialog.preload().catch(() => undefined), 5000);
