#pragma once

#include "support/json.hpp"

#include <optional>
#include <string>

namespace kestrion::system_facts {

// The four process-wide texts, each read once on first use; "UNKNOWN" when not available.
const std::string& SYSTEM_NAME();
const std::string& KERNEL_VERSION();
const std::string& OS_VERSION();
const std::string& CPU_ARCH();

struct MemoryFigures {
    std::optional<unsigned long long> total_bytes;
    std::optional<unsigned long long> available_bytes;
};
// From /proc/meminfo-style text: MemTotal and MemAvailable (kB) in bytes.
MemoryFigures parse_meminfo(const std::string& text);
// Three load averages from /proc/loadavg-style text; values that are not finite become null.
Json parse_loadavg(const std::string& text);
// NAME and VERSION_ID of an os-release file's text.
std::optional<std::string> os_release_value(const std::string& text, const std::string& key);

struct FactsInput {
    std::string system_name, kernel_version, os_version, cpu_arch;
    std::string meminfo, loadavg;
};
// The pretty-printed payload texts of "report_issue" and "share_debug_logs".
std::string report_issue_payload(const FactsInput& in);
std::string debug_log_facts_payload(const FactsInput& in, const std::string& app_version);

// The same, from this machine: a fresh memory and load reading and the four cached texts.
std::string report_issue_payload();
std::string debug_log_facts_payload();

} // namespace kestrion::system_facts
