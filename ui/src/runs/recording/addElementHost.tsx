// The inline "Add new element" dialog is asked for from inside a step part that leaves its edit
// mode as soon as focus moves into the dialog; the request is handed to a host that lives with
// the workspace, so the dialog outlasts the part that opened it.
import { Suspense, lazy, useEffect, useState } from "react";
import type { AddRecordedElementDialogProps } from "./AddRecordedElementDialog";

const AddRecordedElementDialog = lazy(() => import("./AddRecordedElementDialog"));

type Request = Omit<AddRecordedElementDialogProps, "open">;
let show: ((r: Request | undefined) => void) | undefined;

/** Rendered where the slot is asked for: hands the request over once. */
export function AddElementRequest(props: AddRecordedElementDialogProps) {
  const { open } = props;
  useEffect(() => {
    if (open) show?.(props);
    // Only opening matters; the host keeps the request after this part goes away.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);
  return null;
}

/** Rendered once with the workspace. */
export function AddElementHost() {
  const [request, setRequest] = useState<Request | undefined>();
  useEffect(() => {
    show = setRequest;
    return () => {
      if (show === setRequest) show = undefined;
    };
  }, []);
  if (!request) return null;
  return (
    <Suspense fallback={null}>
      <AddRecordedElementDialog
        open
        testType={request.testType}
        mobileAppData={request.mobileAppData}
        onDismiss={() => {
          setRequest(undefined);
          request.onDismiss();
        }}
        onElementAdded={(reference) => {
          setRequest(undefined);
          request.onElementAdded(reference);
        }}
      />
    </Suspense>
  );
}
