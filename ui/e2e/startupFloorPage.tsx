// The start-up benchmark's third window: the interface's libraries alone (React and Fluent UI,
// none of the app's code) drawing a screen like the app's first one. Its idle memory is what any
// interface on this stack costs before the app adds anything.
import "../src/fabricConfig";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { DefaultButton, MessageBar, MessageBarType, PrimaryButton, Stack, Text, ThemeProvider } from "@fluentui/react";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ThemeProvider>
      <Stack tokens={{ childrenGap: 12 }} styles={{ root: { padding: 24 } }}>
        <Text variant="xLarge">Dependencies</Text>
        <MessageBar messageBarType={MessageBarType.error}>The dependencies could not be read.</MessageBar>
        <Stack horizontal tokens={{ childrenGap: 8 }}>
          <PrimaryButton text="Retry" />
          <DefaultButton text="Close" />
        </Stack>
      </Stack>
    </ThemeProvider>
  </StrictMode>,
);
