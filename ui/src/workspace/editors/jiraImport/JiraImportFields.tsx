// The Jira import editor's fields: the site and its credential, and the field mapping.
import { TextField } from "@fluentui/react";
import { JIRA_PICKERS, type JiraFieldRef, type JiraImportConfig } from "../../../core/jira";
import { HelpLink } from "../../../core/web/serviceConfig";
import { CODE_FONT, CodeColor, Dropdown, FontType, InfoTooltip, Text, TextInput, useTheme } from "../../../kit";
import { openUrl } from "../../../platform/opener";

export function Label({ text, tooltip }: { text: string; tooltip?: React.ReactNode }) {
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 6, minWidth: 190 }}>
      <Text variant="medium" fontType={FontType.code} codeVariant={CodeColor.grey}>
        {text}
      </Text>
      {tooltip}
    </div>
  );
}

type Update = (change: Partial<JiraImportConfig>) => void;

export function JiraSiteFields({ config, update }: { config: JiraImportConfig; update: Update }) {
  const palette = useTheme();
  return (
    <>
      <div style={{ display: "flex", alignItems: "center" }}>
        <Label
          text="Jira end point"
          tooltip={
            <InfoTooltip
              messages={["The end point is the site address taken from an issue's address (the part before browse/)."]}
            />
          }
        />
        <TextInput
          value={config.endpoint}
          onChange={(v) => update({ endpoint: v })}
          placeHolder="https://your-site.atlassian.net"
          width="100%"
        />
      </div>
      <div style={{ display: "flex", alignItems: "center" }}>
        <Label
          text="API Token"
          tooltip={
            <InfoTooltip
              messages={["Get the API token from your Atlassian account."]}
              link={HelpLink.JIRA_API_TOKEN || undefined}
              onOpenLink={(u) => void openUrl(u).catch(() => undefined)}
            />
          }
        />
        <TextField
          type="password"
          canRevealPassword
          value={config.api_token}
          onChange={(_, v) => update({ api_token: v ?? "" })}
          autoComplete="off"
          borderless
          ariaLabel="API Token"
          styles={{
            root: { width: "100%" },
            fieldGroup: { background: palette.inputBg, height: 28, borderRadius: 4 },
            field: { fontFamily: CODE_FONT, color: palette.neutralPrimary },
          }}
        />
      </div>
      <div style={{ display: "flex", alignItems: "center" }}>
        <Label
          text="Email Id"
          tooltip={
            <InfoTooltip
              messages={[
                "Enter the email id that has access to the Jira end point and was used to generate the API token. ",
              ]}
            />
          }
        />
        <TextInput
          value={config.email}
          onChange={(v) => update({ email: v })}
          placeHolder="name@company.com"
          width="100%"
        />
      </div>
    </>
  );
}

export function JiraFieldMapping({
  config,
  fields,
  update,
}: {
  config: JiraImportConfig;
  fields: JiraFieldRef[];
  update: Update;
}) {
  const names = fields.map((f) => f.name);
  return (
    <>
      <Text variant="large">{"Map JIRA fields to Kestrion's Test Case template"}</Text>
      <Text variant="small" codeVariant={CodeColor.grey}>
        {
          " The 'Get Issue Fields' button will help retrieve the fields from JIRA. You can select the fields and map it the Kestrion fields on the left."
        }
      </Text>
      {JIRA_PICKERS.map((picker) => (
        <div
          key={picker.member}
          data-testid={`jira-pick-${picker.member}`}
          style={{ display: "flex", alignItems: "center" }}
        >
          <Label text={picker.label} />
          <div
            style={{
              flex: 1,
              opacity: names.length === 0 ? 0.5 : 1,
              pointerEvents: names.length === 0 ? "none" : undefined,
            }}
            aria-disabled={names.length === 0}
          >
            <Dropdown
              current={config[picker.member].name || undefined}
              options={
                config[picker.member].name && !names.includes(config[picker.member].name)
                  ? [config[picker.member].name, ...names]
                  : names
              }
              placeholder="Pick a Jira field"
              onOptionChange={(name) => {
                const chosen = fields.find((f) => f.name === name);
                if (chosen) update({ [picker.member]: chosen } as Partial<JiraImportConfig>);
              }}
            />
          </div>
        </div>
      ))}
    </>
  );
}
