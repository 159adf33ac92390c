// The install dialog's state: the Android tools and versions picked, and the setup's progress
// as a tree of its steps.
import { useRef, useState } from "react";
import { newRunNode, type RunNode } from "../../core/runner/markers";
import { newRunState, parseRunnerLine } from "../../core/runner/parse";
import {
  type MobileRunnerPort,
  androidPlatformChoice,
  setupLine,
  setupMobileDependencies,
} from "../../core/mobile/runner";
import { type MobileDependencies, androidToolStatus, installedAndroidSdks } from "../../core/mobile/vocabulary";

export function useMobileInstall(
  os: string,
  deps: MobileDependencies,
  presets: string[],
  update: boolean | undefined,
  runner: MobileRunnerPort,
  onDone: () => void,
) {
  const android = os === "android";
  const base = deps.java && deps.appium && deps.appium_drivers?.[android ? "android" : "ios"];
  const toolsPresent = androidToolStatus(deps) !== "missing";
  const installed = installedAndroidSdks(deps);
  const [tools, setTools] = useState(toolsPresent);
  const [picked, setPicked] = useState<number[]>([]);
  const [installing, setInstalling] = useState(false);
  const [tree, setTree] = useState<RunNode[]>([]);
  const [error, setError] = useState("");
  const [resetting, setResetting] = useState(false);
  const state = useRef(newRunState());
  const title = !base
    ? "Install Mobile Automation Dependencies"
    : android
      ? update
        ? "Update Android Dependencies"
        : "Install Android Dependencies"
      : "Install iOS Libraries";
  const nothing = picked.length === 0 && !(tools && !toolsPresent);
  const disabled = toolsPresent && nothing && !update && presets.length === 0;

  const install = async () => {
    setInstalling(true);
    setError("");
    state.current = newRunState();
    const onLine = (line: string) => {
      const l = setupLine(line);
      if (l === undefined) return;
      parseRunnerLine(state.current, l);
      setTree([...state.current.logs]);
    };
    // Without the base libraries everything is set up first; otherwise only the picked platforms.
    const choice = android
      ? androidPlatformChoice(picked, toolsPresent && base === true)
      : { os: "ios", platforms: "all" };
    const r = await setupMobileDependencies(runner, choice.os, choice.platforms, onLine);
    setInstalling(false);
    if (!r.success) {
      setTree((t) => [...t, { ...newRunNode(r.error), status: "[ERROR]" }]);
      return setError(r.error);
    }
    onDone();
  };

  return {
    android,
    toolsPresent,
    installed,
    tools,
    setTools,
    picked,
    setPicked,
    installing,
    tree,
    error,
    setError,
    resetting,
    setResetting,
    title,
    nothing,
    disabled,
    install,
  };
}
