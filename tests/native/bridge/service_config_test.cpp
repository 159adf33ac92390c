/*
 * Checks that settings reach the page under the names its interface uses, first as a JSON object
 * and then inside the script that carries it.
 */
#include "bridge/service_config.hpp"
#include "common/test_env.hpp"
#include "support/settings.hpp"

#include <gtest/gtest.h>

using namespace kestrion;

TEST(ServiceConfig, SettingsReachThePageUnderTheInterfaceNames)
{
    test::IsolatedEnv env(R"({"webServiceBaseUrl": "http://127.0.0.1:5000", "oauthClientSecret": "s\"</script>",
        "enableAutomationGeneration": false})");
    // Makes Settings take up the environment given above before the object is built from them.
    Settings::reload();
    auto config = service_config_json();
    EXPECT_EQ(config["webAppUrl"], "http://127.0.0.1:5000");
    EXPECT_EQ(config["webAppClientSecret"], "s\"</script>");
    EXPECT_EQ(config["enableAutomationGeneration"], false);
    EXPECT_TRUE(config.contains("aiWebSockerUrl"));
    EXPECT_EQ(config.size(), 19u);
    EXPECT_EQ(config["figmaApiBaseUrl"], "https://api.figma.com");
    // Sent as text, while the switch above stays a boolean.
    EXPECT_EQ(config["vectorSearchTimeoutSeconds"], "120");
    EXPECT_TRUE(config.contains("analyticsUrl"));
    // The compiled-in passphrase has the debug log's form: 12 lower-case hexadecimal characters.
    auto passphrase = config["debugLogPassphrase"].get<std::string>();
    EXPECT_EQ(passphrase.size(), 12u);
    EXPECT_EQ(passphrase.find_first_not_of("0123456789abcdef"), std::string::npos);

    auto script = service_config_script();
    EXPECT_NE(script.find("location.protocol!==\"kestrion:\""), std::string::npos);
    // The quote in the secret has to stay escaped, or it would end the string early and break the
    // script.
    EXPECT_NE(script.find(R"("webAppClientSecret":"s\"</script>")"), std::string::npos);
}
