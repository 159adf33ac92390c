// The dry-run screens and the runner's database calls take over their slots at start-up. The
// function list's slot lives with the (lazily loaded) function editors, so it is filled once the
// start is over; the slot is read at every render, so a list shown earlier picks it up then.
import { Suspense, createElement, lazy } from "react";
import { fillSlots, loadFunctionPanel } from "../../workspace";
import { agentSessionDeps, shellDbRunner } from "./services";

const FunctionRunPanel = lazy(() => import("./FunctionRunPanel"));

fillSlots({
  testDbConnection: shellDbRunner.testDbConnection,
  runDbQuery: shellDbRunner.runDbQuery,
  agentSessionDeps: async (appendDebugLog) => agentSessionDeps(appendDebugLog),
});

const fillFunctionRun = () =>
  void loadFunctionPanel().then((m) =>
    m.fillFunctionSlots({
      FunctionRunButton: (props) => createElement(Suspense, { fallback: null }, createElement(FunctionRunPanel, props)),
    }),
  );
if (typeof requestIdleCallback === "function") requestIdleCallback(fillFunctionRun, { timeout: 2000 });
else setTimeout(fillFunctionRun, 0);
