/*
 * Gathers facts that identify the machine: a MAC address with a display name, and a line naming
 * the build and runtime architectures. The first comes from files under the two given roots, with
 * the host name and then a fixed text as fallbacks for the name. The second asks sysctl through
 * subprocesses, cuts the value out of the answer and passes both architectures through one
 * normalisation, so that they can be compared as text.
 */
#include "shell/machine_facts.hpp"

#include "support/subprocess.hpp"
#include "support/utf8.hpp"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace kestrion {

namespace {
    std::string trim(std::string s)
    {
        const char* ws = " \t\n\r\f\v";
        auto b = s.find_first_not_of(ws);
        if (b == std::string::npos)
            return {};
        return s.substr(b, s.find_last_not_of(ws) - b + 1);
    }

    // A file that cannot be opened gives an empty string, the same as an empty first line, so
    // callers test the content alone.
    std::string first_line(const std::filesystem::path& p)
    {
        std::ifstream in(p);
        std::string line;
        std::getline(in, line);
        return trim(line);
    }

    std::string build_architecture()
    {
#if defined(__x86_64__)
        return "x86_64";
#elif defined(__aarch64__)
        return "aarch64";
#elif defined(__i386__)
        return "x86";
#elif defined(__arm__)
        return "arm";
#else
        return "unknown";
#endif
    }

    // The device's display name: PRETTY_HOSTNAME of machine-info, when set and valid UTF-8.
    std::string display_name(const std::string& etc_root)
    {
        std::ifstream in(etc_root + "/machine-info");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("PRETTY_HOSTNAME=", 0) != 0)
                continue;
            // The key with its equals sign is 16 characters. A value of "My Box" in double quotes
            // loses one matching pair and becomes My Box; a lone quote stays, as the size check
            // needs two characters.
            auto v = trim(line.substr(16));
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            // An empty or invalid value does not end the search: a later line with the same key
            // may still supply the name.
            if (!v.empty() && utf8::is_valid(v))
                return v;
        }
        return {};
    }
} // namespace

std::string normalize_architecture(const std::string& arch)
{
    if (arch == "arm" || arch == "arm64" || arch == "aarch64")
        return "arm64";
    if (arch == "i386" || arch == "i686")
        return "x86";
    if (arch == "amd64" || arch == "x86_64")
        return "x86_64";
    // Names outside the groups above pass through unchanged, "unknown" included. The match is
    // case-sensitive.
    return arch;
}

Json machine_info(const std::string& sys_root, const std::string& etc_root)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives no entries instead of an
    // exception, and the result is then an empty object.
    for (auto& e : fs::directory_iterator(sys_root + "/class/net", ec))
        names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting makes the same interface win each time, eth0 before
    // wlan0.
    std::sort(names.begin(), names.end());
    std::string mac;
    for (auto& n : names) {
        if (n == "lo")
            continue;
        auto addr = first_line(fs::path(sys_root) / "class/net" / n / "address");
        // Six two-digit groups and five colons make 17 characters. This also passes over
        // interfaces whose address file is missing or empty.
        if (addr.size() != 17 || addr == "00:00:00:00:00:00")
            continue;
        std::transform(addr.begin(), addr.end(), addr.begin(), [](unsigned char c) { return std::toupper(c); });
        mac = addr;
        break;
    }
    if (mac.empty())
        return Json::object();
    auto name = display_name(etc_root);
    if (name.empty()) {
        char host[256] = {};
        // One byte less than the buffer is offered, so a cut-off name still ends in a zero byte.
        if (::gethostname(host, sizeof host - 1) == 0 && host[0] && utf8::is_valid(host))
            name = host;
    }
    if (name.empty())
        name = "LocalHost";
    return Json { { "mac", mac }, { "name", name } };
}

std::string runtime_value_of(const std::string& sysctl_output)
{
    auto text = trim(utf8::lossy(sysctl_output));
    auto first = text.find(": ");
    // Trimming comes first, so "hw.machine: " without a value loses its last space, has no ": "
    // left and gives "unknown". "hw.machine: arm64" gives "arm64".
    if (first == std::string::npos)
        return "unknown";
    auto rest = text.substr(first + 2);
    auto next = rest.find(": ");
    return next == std::string::npos ? rest : rest.substr(0, next);
}

Result<std::string> get_system_architecture()
{
    bool translated = false;
    // A probe that fails counts as not translated.
    if (auto probe = run_subprocess({ "sysctl", "sysctl.proc_translated" }))
        translated = trim(utf8::lossy(probe->out)) == "sysctl.proc_translated: 1";

    Result<SubprocessOutput> answer = make_error("");
    if (translated) {
        // Run through arch, sysctl answers as a native arm64 process; a plain call from a
        // translated process would report the translated architecture.
        answer = run_subprocess({ "arch", "-arm64", "sysctl", "hw.machine" });
        if (!answer)
            answer = run_subprocess({ "sysctl", "hw.machine" });
    } else {
        answer = run_subprocess({ "sysctl", "hw.machine" });
    }
    if (!answer)
        return make_error(answer.error());
    return fmt::format("Build Architecture: {}, Runtime Architecture: {}", normalize_architecture(build_architecture()),
        normalize_architecture(runtime_value_of(answer->out)));
}

} // namespace kestrion
