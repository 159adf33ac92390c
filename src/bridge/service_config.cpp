/*
 * Builds the record of settings the interface reads and wraps it in a script that defines it on
 * the window. The script is generated from the record, so a member added there reaches the page
 * without touching the script.
 */
#include "bridge/service_config.hpp"

#include "bridge/asset_server.hpp"
#include "support/settings.hpp"

#include <array>
#include <utility>

namespace kestrion {

Json service_config_json()
{
    // Each pair is the member the page sees, then the settings key that fills it: webAppUrl comes
    // from webServiceBaseUrl. The array length must match the rows, since a smaller one does not
    // compile and a larger one leaves null pairs for the loop to read.
    static constexpr std::array<std::pair<const char*, const char*>, 18> kTexts { {
        { "webAppUrl", "webServiceBaseUrl" },
        { "s3BucketUrl", "packageStoreUrl" },
        { "aiWebSockerUrl", "aiServiceUrl" },
        { "docsUrl", "docsUrl" },
        { "webAppClientId", "oauthClientId" },
        { "webAppClientSecret", "oauthClientSecret" },
        { "analyticsWriteKey", "analyticsWriteKey" },
        { "crashReportDsn", "uiCrashReportDsn" },
        { "downloadPageUrl", "downloadPageUrl" },
        { "supportAddress", "supportAddress" },
        { "jiraApiTokenHelpUrl", "jiraApiTokenHelpUrl" },
        { "gitSshTokenHelpUrl", "gitSshTokenHelpUrl" },
        { "semverHelpUrl", "semverHelpUrl" },
        { "analyticsUrl", "analyticsUrl" },
        { "debugLogPassphrase", "debugLogPassphrase" },
        { "jiraAssigneeAccountId", "jiraAssigneeAccountId" },
        { "figmaApiBaseUrl", "figmaApiBaseUrl" },
        { "vectorSearchTimeoutSeconds", "vectorSearchTimeoutSeconds" },
    } };
    const auto& settings = Settings::get();
    Json config = Json::object();
    for (auto [member, key] : kTexts)
        config[member] = settings.text(key);
    config["enableAutomationGeneration"] = settings.flag("enableAutomationGeneration");
    return config;
}

std::string service_config_script()
{
    // ASCII-only JSON is also a valid script expression.
    auto literal = service_config_json().dump(-1, ' ', true, Json::error_handler_t::replace);
    // Subframes and other protocols return before anything is defined. defineProperty makes the
    // property read-only by default, and freeze fixes the record's own members.
    return "(function(){if(window.top!==window||location.protocol!==\"" + std::string(kAppScheme)
        + ":\")return;Object.defineProperty(window,\"__KESTRION_CONFIG__\",{value:Object.freeze(" + literal
        + ")});})();\n";
}

} // namespace kestrion
