import { Persona, PersonaSize } from "@fluentui/react";
import { useContext, useEffect, useState } from "react";
import type { SessionUser } from "../../core/web/client";
import { Button, MessageBar, Spinner, Text } from "../../kit";
import { ProjectFsContext } from "../contexts";
import { webClient } from "../services";

export function AccountScreen() {
  const pfs = useContext(ProjectFsContext);
  const [state, setState] = useState<{ loading: boolean; user?: SessionUser; error?: string }>({ loading: true });
  useEffect(() => {
    let live = true;
    void webClient
      .fetchSessionUser()
      .then(
        (r) =>
          live &&
          setState(
            r.status === "success"
              ? { loading: false, user: r.user }
              : { loading: false, error: "Could not reach the service to read your account." },
          ),
      );
    return () => {
      live = false;
    };
  }, []);
  if (state.loading) return <Spinner />;
  const name = state.user?.name ?? "";
  const email = state.user?.email ?? "";
  return (
    <div
      data-testid="account-screen"
      style={{ display: "flex", flexDirection: "column", alignItems: "center", gap: 10, padding: 16 }}
    >
      {state.error && <MessageBar type="error">{state.error}</MessageBar>}
      <Persona text={name || email} size={PersonaSize.size72} hidePersonaDetails />
      <Text variant="largeSemilBold">{name}</Text>
      <Text variant="medium">{email}</Text>
      <Button
        text="Log out"
        styles={{
          root: { background: "#c4314b", borderColor: "#c4314b" },
          rootHovered: { background: "#a4262c", borderColor: "#a4262c" },
        }}
        onClick={() =>
          void pfs?.env.commands
            .call("log_out", {})
            .then((r) => !r.success && console.warn(`Log out failed: ${r.error}`))
        }
      />
    </div>
  );
}
