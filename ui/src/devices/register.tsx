// Fills the profile, mobile-app and device slots; every screen loads on first use.
import { type ComponentProps, type ComponentType, Suspense, lazy, useEffect, useState } from "react";
import type { FileEntry } from "../core/fileTypes";
import { MessageBar, Spinner } from "../kit";
import { type Slots, fillSlots } from "../workspace/slots";

const RunProfileEditor = lazy(() => import("../runs/profiles/RunProfileEditor"));

/**
 * A screen whose module loads on first use, or earlier through `preload`. Not React.lazy: React
 * holds a Suspense boundary's content back for up to 300 ms after its fallback showed, which a
 * dialog opened by a click would pay even with its module already fetched.
 */
function loadedOnUse<P extends object>(load: () => Promise<{ default: ComponentType<P> }>) {
  let loaded: ComponentType<P> | undefined;
  let loading: Promise<ComponentType<P>> | undefined;
  const preload = () =>
    (loading ??= load().then(
      (m) => (loaded = m.default),
      (e: unknown) => {
        // The next opening tries again.
        loading = undefined;
        throw e;
      },
    ));
  function OnUse(props: P) {
    const [Screen, setScreen] = useState<ComponentType<P> | undefined>(() => loaded);
    const [error, setError] = useState("");
    useEffect(() => {
      if (Screen) return;
      let live = true;
      preload().then(
        (s) => live && setScreen(() => s),
        (e: unknown) => live && setError(e instanceof Error ? e.message : String(e)),
      );
      return () => {
        live = false;
      };
    }, [Screen]);
    if (error) return <MessageBar type="error">{`The screen could not be loaded: ${error}`}</MessageBar>;
    return Screen ? <Screen {...props} /> : null;
  }
  return { Component: OnUse, preload };
}

const RunDialog = loadedOnUse(() => import("../runs/profiles/MobileRunDialog"));
const ProfilePickerDialog = lazy(() => import("../runs/profiles/ProfilePickerDialog"));
const MobileAppPicker = lazy(() => import("../runs/mobile/MobileAppPicker"));
const MobileAppsEditor = lazy(() => import("../runs/mobile/MobileAppsEditor"));
const DeviceCloudEditor = lazy(() => import("../runs/mobile/DeviceCloudEditor"));
const DeviceManager = lazy(() => import("../runs/mobile/DeviceManager"));
const DiagnoseSection = lazy(() => import("../runs/mobile/DiagnoseDialogs"));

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
  MobileRunDialog: (props: ComponentProps<Slots["MobileRunDialog"]>) => <RunDialog.Component {...props} />,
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
