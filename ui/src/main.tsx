import "./fabricConfig";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { invokeCommand, invokeService } from "./platform/invoke";
import { emit, listen } from "./platform/events";
import { installNativeTransport } from "./platform/nativeTransport";
import "./workspace/registrations";
import { AppRoot } from "./workspace/AppRoot";
import "./git/register";
import "./workspace/reports/register";
import "./workspace/telemetry/register";
import { type Analytics, analytics } from "./workspace/slots";
import { answerCloseRequests } from "./workspace/windowClose";
import "./workspace/app.css";

declare global {
  interface Window {
    __kestrionTest?: {
      invokeCommand: typeof invokeCommand;
      invokeService: typeof invokeService;
      listen: typeof listen;
      emit: typeof emit;
      analytics: Analytics;
      appendDebugLog: (texts: string[]) => Promise<void>;
      vectorIndex: (request: import("./ai/vectorIndexService").VectorIndexCall) => Promise<unknown>;
      agent: (op: string, ...args: unknown[]) => Promise<unknown>;
    };
  }
}

if (!installNativeTransport()) console.error("The page has no connection to the native side.");
void answerCloseRequests();

// End-to-end runs and WebDriver sessions reach the command path from their scripts.
if (__KESTRION_TRANSPORT__ === "websocket" || navigator.webdriver) {
  window.__kestrionTest = Object.freeze({
    invokeCommand,
    invokeService,
    listen,
    emit,
    analytics,
    appendDebugLog: (texts: string[]) =>
      import("./workspace/reports/debugLogService").then((m) => m.appendDebugLog(texts)),
    vectorIndex: (request) => import("./ai/vectorIndexService").then((m) => m.vectorIndex(request)),
    agent: (op, ...args) => import("./runs/dryRun/agentProbe").then((m) => m.agentProbe(op, args)),
  });
}

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
}
