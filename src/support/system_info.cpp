/*
 * Builds the client identification string from the ID and VERSION_ID entries of an os-release
 * file. The file is read, its version text is normalised by render_os_version, and the result is
 * set into a fixed product and architecture frame. A missing entry counts as empty text, so a
 * string is still produced, with "Unknown" as the version.
 */
#include "support/system_info.hpp"

#include "support/os_release.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrion {

namespace {

    constexpr const char* kOsReleasePath = "/etc/os-release";

    // Distribution ids that are recognised by name; every other Linux is the generic kind.
    constexpr std::array<std::string_view, 30> kNamedDistributions = { "alpine", "amzn", "arch", "archarm", "artix",
        "centos", "debian", "endeavouros", "fedora", "garuda", "gentoo", "kali", "linuxmint", "mabox", "manjaro",
        "mariner", "nixos", "nobara", "ol", "opencloudos", "openEuler", "opensuse", "opensuse-leap",
        "opensuse-tumbleweed", "pop", "raspbian", "rhel", "rocky", "sled", "ubuntu" };

    std::optional<unsigned long long> parse_number(std::string_view s)
    {
        unsigned long long v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // Accepts s only when digits fill it completely: "04" gives 4, while "", "4a" and a value
        // too big for unsigned long long give nothing.
        if (ec != std::errc() || p != s.data() + s.size() || s.empty())
            return std::nullopt;
        return v;
    }

} // namespace

std::string render_os_version(const std::string& raw)
{
    auto b = raw.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "Unknown";
    auto text = raw.substr(b, raw.find_last_not_of(" \t\r\n") - b + 1);
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    while (!rest.empty()) {
        auto dot = rest.find('.');
        parts.push_back(rest.substr(0, dot));
        rest = dot == std::string_view::npos ? std::string_view {} : rest.substr(dot + 1);
    }
    if (parts.empty() || parts.size() > 3)
        return text;
    // Unused places stay 0 and leading zeros vanish: "22.04" becomes "22.4.0" and "12" becomes
    // "12.0.0". One part that is not a number, as in "1.x", or a fourth part returns the trimmed
    // text unchanged.
    std::array<unsigned long long, 3> n { 0, 0, 0 };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto v = parse_number(parts[i]);
        if (!v)
            return text;
        n[i] = *v;
    }
    return fmt::format("{}.{}.{}", n[0], n[1], n[2]);
}

std::string get_system_info_from(const std::string& os_release_path)
{
    auto text = os_release::read_file(os_release_path);
    auto id = os_release::value(text, "ID").value_or("");
    auto version = os_release::value(text, "VERSION_ID").value_or("");
    bool named = std::find(kNamedDistributions.begin(), kNamedDistributions.end(), id) != kNamedDistributions.end();
    auto os = fmt::format("{} {}", named ? "Unknown OS" : "Linux", render_os_version(version));
    return fmt::format("Kestrion-DeskTop/0.0.0 ({}; x86_64)", os);
}

std::string get_system_info() { return get_system_info_from(kOsReleasePath); }

} // namespace kestrion
