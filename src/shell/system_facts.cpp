/*
 * Collects system facts and renders them as indented JSON texts. The four identity texts are
 * computed once and kept for the life of the process, while memory and load are read anew for each
 * issue report. The payload functions that take a FactsInput work only on what they are given; the
 * overloads without it fill one from this machine first, which keeps parsing and formatting apart
 * from reading.
 */
#include "shell/system_facts.hpp"

#include "support/dirs.hpp"
#include "support/os_release.hpp"

#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>

namespace kestrion::system_facts {

namespace {
    // A file that cannot be opened gives an empty string, which the parsers below turn into absent
    // figures and nulls.
    std::string slurp(const char* path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // An empty value counts as missing, so a key that is present but blank also shows as UNKNOWN.
    std::string or_unknown(std::optional<std::string> v) { return v && !v->empty() ? *v : "UNKNOWN"; }

    // 0 selects the kernel release; any other number selects the machine architecture.
    std::optional<std::string> uname_field(int which)
    {
        utsname u {};
        if (::uname(&u) != 0)
            return std::nullopt;
        return std::string(which == 0 ? u.release : u.machine);
    }

    // Function and namespace share a name. Before :: only namespaces and types are looked up, so
    // this reaches the namespace and does not call itself.
    std::string os_release() { return os_release::read_system(); }

    FactsInput current(bool with_figures)
    {
        // Filled by position, so this order must follow the field order of FactsInput; all the
        // fields are strings, and the compiler would not notice a swap.
        FactsInput in { SYSTEM_NAME(), KERNEL_VERSION(), OS_VERSION(), CPU_ARCH(), {}, {} };
        if (with_figures) {
            in.meminfo = slurp("/proc/meminfo");
            in.loadavg = slurp("/proc/loadavg");
        }
        return in;
    }

    Json base_facts(const FactsInput& in)
    {
        return Json { { "System name", in.system_name }, { "System kernel version", in.kernel_version },
            { "System OS version", in.os_version }, { "CPU Arch", in.cpu_arch } };
    }
} // namespace

std::optional<std::string> os_release_value(const std::string& text, const std::string& key)
{
    return os_release::value(text, key);
}

const std::string& SYSTEM_NAME()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the returned reference stays valid afterwards. A later change of the file is not seen.
    static const std::string v = or_unknown(os_release_value(os_release(), "NAME"));
    return v;
}
const std::string& KERNEL_VERSION()
{
    static const std::string v = or_unknown(uname_field(0));
    return v;
}
const std::string& OS_VERSION()
{
    static const std::string v = or_unknown(os_release_value(os_release(), "VERSION_ID"));
    return v;
}
const std::string& CPU_ARCH()
{
    static const std::string v = or_unknown(uname_field(1));
    return v;
}

MemoryFigures parse_meminfo(const std::string& text)
{
    MemoryFigures m;
    std::istringstream lines(text);
    std::string key;
    unsigned long long kb = 0;
    std::string unit;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream l(line);
        // Lines without a name followed by a number are skipped. "MemTotal: 16384 kB" gives 16384
        // * 1024 = 16777216 bytes.
        if (!(l >> key >> kb))
            continue;
        if (key == "MemTotal:")
            m.total_bytes = kb * 1024;
        else if (key == "MemAvailable:")
            m.available_bytes = kb * 1024;
    }
    return m;
}

Json parse_loadavg(const std::string& text)
{
    std::istringstream in(text);
    Json out = Json::array();
    // The array has three elements whatever the input: "0.52 0.58" gives [0.52, 0.58, null], and
    // empty text gives three nulls.
    for (int i = 0; i < 3; ++i) {
        std::string word;
        in >> word;
        char* end = nullptr;
        double v = word.empty() ? NAN : std::strtod(word.c_str(), &end);
        // A word must be a number to its last character, so "1.5x" becomes null. strtod also
        // accepts "nan" and "inf", which JSON cannot express.
        if (word.empty() || (end && *end) || !std::isfinite(v))
            out.push_back(nullptr);
        else
            out.push_back(v);
    }
    return out;
}

std::string report_issue_payload(const FactsInput& in)
{
    auto facts = base_facts(in);
    auto mem = parse_meminfo(in.meminfo);
    // A figure that was not found is shown as 0 bytes.
    facts["Memory (System)"]
        = fmt::format("{} bytes (free: {} bytes)", mem.total_bytes.value_or(0), mem.available_bytes.value_or(0));
    facts["Load Average"] = parse_loadavg(in.loadavg);
    return dump_json(facts, 2);
}

std::string debug_log_facts_payload(const FactsInput& in, const std::string& app_version)
{
    auto facts = base_facts(in);
    facts["App Version"] = app_version;
    return dump_json(facts, 2);
}

std::string report_issue_payload() { return report_issue_payload(current(true)); }
std::string debug_log_facts_payload() { return debug_log_facts_payload(current(false), kAppVersion); }

} // namespace kestrion::system_facts
