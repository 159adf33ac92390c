/*
 * Supplies the built-in settings as the text of one JSON object, so that they can go through a
 * JSON parser in the same form as a settings file. Nothing is parsed or checked here: a misplaced
 * comma still compiles and shows only when the text is parsed. The returned pointer refers to a
 * string literal, which lives as long as the program and must not be freed.
 */
#include "support/settings.hpp"

namespace kestrion {

// The one place where service addresses, client ids and built-in keys get their compiled-in
// values. A settings file (KESTRION_SETTINGS, else $XDG_CONFIG_HOME/kestrion/settings.json)
// overrides any of them at start.
const char* settings_defaults_json()
{
    // The raw literal passes backslashes through unchanged, so JSON escaping is the one layer to
    // think of: the two backslashes before a dot in httpScopePattern reach the JSON parser as they
    // stand, and it turns them into the single one that makes the regex match a literal dot. Value
    // types matter as well, since 30 is a number and "120" is a string.
    return R"JSON({
    "webServiceBaseUrl": "https://app.kestrion.dev",
    "oauthClientId": "kQ3vYx8Rb2Lm9Tn4Wc7Hf1Jd6Sg0Pa5Ue2Zr8Ky3Xo4",
    "oauthClientSecret": "Vt0Mc5Kc3Oa4Vv4Sw5Bl4Rv7Mr4Gw3Cd4Zz6Ml9Cc0U",
    "machineKeyHmacKey": "6fd4d8492bd07f643e3c60afd5747797",
    "secretKeyMaterial": "Kq7Zt2Vb9Xm4Lr8Nc1Hs6Pd3Wf5Gy0Ja",
    "urlOpener": "xdg-open",
    "webServiceConnectTimeoutSeconds": 10,
    "webServiceTimeoutSeconds": 30,
    "aiServiceUrl": "wss://ai.kestrion.dev",
    "packageStoreUrl": "https://packages.kestrion.dev",
    "jiraSite": "https://kestrion.atlassian.net",
    "jiraCredential": "",
    "jiraAssigneeAccountId": "",
    "httpScopePattern": "^https://[A-Za-z0-9-]+\\.atlassian\\.[A-Za-z]+(/.*)?$",
    "browserstackBaseUrl": "https://api-cloud.browserstack.com",
    "pcloudyIndiaUrl": "https://device.pcloudy.com",
    "pcloudyIndWestUrl": "https://ind-west.pcloudy.com",
    "pcloudyUsaUrl": "https://us.pcloudy.com",
    "pcloudySingaporeUrl": "https://sg.pcloudy.com",
    "pcloudyUaeUrl": "https://uae.pcloudy.com",
    "githubWebHost": "github.com",
    "githubApiBaseUrl": "https://api.github.com",
    "gitlabWebHost": "gitlab.com",
    "gitlabApiBaseUrl": "https://gitlab.com/api/v4",
    "figmaApiBaseUrl": "https://api.figma.com",
    "vectorSearchTimeoutSeconds": "120",
    "crashReportDsn": "",
    "uiCrashReportDsn": "",
    "analyticsWriteKey": "",
    "analyticsUrl": "",
    "debugLogPassphrase": "5d0c8e3fa71b",
    "supportAddress": "support@kestrion.dev",
    "docsUrl": "https://docs.kestrion.dev",
    "discordInviteUrl": "https://discord.gg/kestrion",
    "jiraApiTokenHelpUrl": "https://support.atlassian.com/atlassian-account/docs/manage-api-tokens-for-your-atlassian-account/",
    "gitSshTokenHelpUrl": "https://docs.github.com/en/authentication/connecting-to-github-with-ssh",
    "semverHelpUrl": "https://docs.npmjs.com/about-semantic-versioning",
    "allowLoopbackHttp": false,
    "downloadPageUrl": "https://kestrion.dev/download",
    "enableAutomationGeneration": true
})JSON";
}

} // namespace kestrion
