// A whole-window screen of the start sequence: the logo and title, the user's way out, the body.
import type { ReactNode } from "react";
import { Button, Text } from "./components";
import { LOGO_URL } from "./logo";
import { useTheme } from "./theme";
import { ButtonVariant } from "./tokens";

export function AppPage({
  testId,
  title,
  titleExtra,
  actions,
  onLogOut,
  logOutTestId,
  children,
}: {
  testId: string;
  title: string;
  /** Shown after the title, e.g. the theme switch. */
  titleExtra?: ReactNode;
  /** Shown before "Log out". */
  actions?: ReactNode;
  onLogOut: () => void;
  logOutTestId?: string;
  children: ReactNode;
}) {
  const palette = useTheme();
  return (
    <div
      data-testid={testId}
      style={{
        height: "100vh",
        overflowY: "auto",
        background: palette.mainBg,
        display: "flex",
        flexDirection: "column",
      }}
    >
      <header
        style={{
          display: "flex",
          alignItems: "center",
          justifyContent: "space-between",
          padding: "14px 24px",
          borderBottom: `1px solid ${palette.lineGrey}`,
        }}
      >
        <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
          <img src={LOGO_URL} width={26} height={26} alt="" draggable={false} />
          <Text variant="h3">{title}</Text>
          {titleExtra}
        </div>
        <div style={{ display: "flex", alignItems: "center", gap: 16 }}>
          {actions}
          <Button
            variant={ButtonVariant.secondary}
            text="Log out"
            iconProps={{ name: "SignOut" }}
            onClick={onLogOut}
            styles={{ root: { height: 30 } }}
            dataTestId={logOutTestId}
          />
        </div>
      </header>
      {children}
    </div>
  );
}
