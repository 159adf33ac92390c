import { IconButton, MessageBar, MessageBarType, Spinner, SpinnerSize, Stack, TooltipHost, useTheme } from "@fluentui/react";
import logoUrl from "./logo.svg";

export interface LoadingScreenProps {
  message?: string;
  /** Rendered as HTML: the texts come from the interface itself, never from outside. */
  error?: string;
  reloadLabel?: string;
  onReload?: () => void;
  height?: string | number;
}

/** The product logo and, 50 below it, a large spinner with its message, or an error with a reload button. */
export function LoadingScreen({ message, error, reloadLabel, onReload, height = "100vh" }: LoadingScreenProps) {
  const theme = useTheme();
  const label = reloadLabel ?? "Refresh";
  return (
    <Stack
      horizontalAlign="center"
      verticalAlign="center"
      styles={{ root: { height, width: "100%", background: theme.palette.neutralLighterAlt } }}
      data-testid="loading-screen"
    >
      <img src={logoUrl} width={100} height={100} alt="Kestrion" draggable={false} />
      <Stack horizontalAlign="center" styles={{ root: { marginTop: 50, maxWidth: 800, padding: "0 24px" } }}>
        {error ? (
          <Stack horizontal verticalAlign="center" tokens={{ childrenGap: 8 }}>
            <MessageBar messageBarType={MessageBarType.error} styles={{ root: { background: "transparent" } }}>
              <span dangerouslySetInnerHTML={{ __html: error }} />
            </MessageBar>
            <TooltipHost content={label}>
              <IconButton iconProps={{ iconName: "Refresh" }} ariaLabel={label} onClick={onReload} />
            </TooltipHost>
          </Stack>
        ) : (
          <Spinner
            size={SpinnerSize.large}
            label={message ?? "Loading..."}
            styles={{ label: { fontSize: 15, color: theme.palette.neutralSecondary, marginTop: 14 } }}
          />
        )}
      </Stack>
    </Stack>
  );
}
