// The feature histories of the open project, with a counter that rises on every change.
import { type ReactNode, useContext, useEffect, useMemo, useRef, useState } from "react";
import { lastComponent } from "../core/fileSystem";
import { type FeatureHistoryOps, featureHistory, unavailableFeatureHistory } from "../core/feature/history";
import { FeatureHistoryContext, UserContext, useNotify, appStores } from "../workspace";

export default function FeatureHistoryProvider({ children }: { children: ReactNode }) {
  const { user } = useContext(UserContext);
  const userRef = useRef<unknown>(user);
  userRef.current = user;
  const notify = useNotify();
  const notifyRef = useRef(notify);
  notifyRef.current = notify;
  const [historyEvent, setHistoryEvent] = useState(0);
  const [ops, setOps] = useState<FeatureHistoryOps>(unavailableFeatureHistory);

  useEffect(() => {
    let live = true;
    void appStores().then(({ pfs }) => {
      if (!live) return;
      setOps(
        featureHistory({
          pfs,
          user: () => userRef.current,
          now: () => new Date(),
          changed: () => setHistoryEvent((n) => n + 1),
          // Callers go on without the entry; the user should know it is missing.
          failed: (featurePath, error) =>
            notifyRef.current({
              type: "error",
              title: `The history of ${lastComponent(featurePath)} could not be written: ${error}`,
            }),
        }),
      );
    });
    return () => {
      live = false;
    };
  }, []);

  const value = useMemo(() => ({ ...ops, historyEvent }), [ops, historyEvent]);
  return <FeatureHistoryContext.Provider value={value}>{children}</FeatureHistoryContext.Provider>;
}
