#pragma once

#include "support/expected.hpp"
#include "support/json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kestrion {

// Where the host facts of the machine key are read; tests point them at fixtures.
struct HostFactSources {
    std::string dbus_machine_id = "/var/lib/dbus/machine-id";
    std::string etc_machine_id = "/etc/machine-id";
    std::string cpuinfo = "/proc/cpuinfo";
    std::string os_release = "/etc/os-release";
    std::string lsb_release = "/etc/lsb-release";
};

// The six host facts joined: machine id (verbatim), processor vendor, host name, user name,
// physical core count, system text.
Result<std::string> read_host_facts(const HostFactSources& sources = {});
// HMAC-MD5 of the fact text under the 32 ASCII bytes of the HMAC key, as lower-case hex.
std::string machine_key(std::string_view facts, std::string_view hmac_key);
// The 32-character machine key of this host under the machine-key HMAC key setting.
Result<std::string> get_encryption_key();

// The process-wide machine key, derived once on first use; a failed derivation stands.
Result<std::string> ENCRYPTION_KEY();

// `.qzp-settings.dat` in the application's cache directory; none without a home directory.
std::optional<std::string> token_file_path();

// The stored token, or {} when the file is missing, unreadable, sealed elsewhere or not JSON.
Json read_token();
// Seals the value (pretty JSON, members in their order) into the token file, replacing it whole.
Result<void> save_token(const Json& token);
// Deletes the token file when it exists.
void remove_token();

// A member of the stored token as text; missing or not a string gives "".
std::string token_member(const Json& token, const char* name);

} // namespace kestrion
