/*
 * Checks the JSON text built for issue reports and debug logs, and the parsers underneath. Fixed
 * inputs let the text be compared byte for byte, key order and indentation included, while the
 * live payload at the end is checked just for its shape.
 */
#include "shell/system_facts.hpp"

#include <gtest/gtest.h>

using namespace kestrion;
using namespace kestrion::system_facts;

TEST(SystemFacts, ReportIssuePayloadIsPrettyJsonInOrder)
{
    FactsInput in { "Debian GNU/Linux", "6.1.0-18-amd64", "12", "x86_64",
        "MemTotal:       16384000 kB\nMemFree:          100000 kB\nMemAvailable:   8192000 kB\n",
        "0.52 1.25 nan 2/300 4242\n" };
    // Values in kB are multiplied by 1024: 16384000 becomes 16777216000. The free figure comes
    // from MemAvailable, 8192000 * 1024 = 8388608000, and not from MemFree. JSON has no form for
    // nan, so that load turns into null.
    EXPECT_EQ(report_issue_payload(in),
        "{\n"
        "  \"System name\": \"Debian GNU/Linux\",\n"
        "  \"System kernel version\": \"6.1.0-18-amd64\",\n"
        "  \"System OS version\": \"12\",\n"
        "  \"CPU Arch\": \"x86_64\",\n"
        "  \"Memory (System)\": \"16777216000 bytes (free: 8388608000 bytes)\",\n"
        "  \"Load Average\": [\n"
        "    0.52,\n"
        "    1.25,\n"
        "    null\n"
        "  ]\n"
        "}");
}

TEST(SystemFacts, DebugLogFactsEndWithAppVersion)
{
    FactsInput in { "UNKNOWN", "UNKNOWN", "UNKNOWN", "UNKNOWN", "", "" };
    EXPECT_EQ(debug_log_facts_payload(in, "1.4.33"),
        "{\n"
        "  \"System name\": \"UNKNOWN\",\n"
        "  \"System kernel version\": \"UNKNOWN\",\n"
        "  \"System OS version\": \"UNKNOWN\",\n"
        "  \"CPU Arch\": \"UNKNOWN\",\n"
        "  \"App Version\": \"1.4.33\"\n"
        "}");
}

TEST(SystemFacts, OsReleaseAndLoadParsing)
{
    const char* text
        = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n";
    EXPECT_EQ(os_release_value(text, "NAME"), "Debian GNU/Linux");
    EXPECT_EQ(os_release_value(text, "VERSION_ID"), "12");
    EXPECT_EQ(os_release_value(text, "ID"), "debian");
    // The whole key has to match, so VERSION is not answered from the VERSION_ID line.
    EXPECT_EQ(os_release_value(text, "VERSION"), std::nullopt);
    // The result keeps three entries whatever the input; a missing or non-finite figure becomes
    // null.
    EXPECT_EQ(parse_loadavg(""), Json::parse("[null,null,null]"));
    EXPECT_EQ(parse_loadavg("1 inf 0.5"), Json::parse("[1.0,null,0.5]"));
    // The live payload parses and carries the live figures.
    auto live = Json::parse(report_issue_payload());
    EXPECT_EQ(live.size(), 6u);
    EXPECT_NE(live["Memory (System)"].get<std::string>().find(" bytes (free: "), std::string::npos);
}
