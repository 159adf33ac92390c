#pragma once

#include "support/expected.hpp"
#include "support/json.hpp"

#include <string>

namespace kestrion {

std::string normalize_architecture(const std::string& arch);

// {mac, name}, or {} when no interface has a MAC address. `sys_root` and `etc_root` let tests
// point at fixture trees.
Json machine_info(const std::string& sys_root = "/sys", const std::string& etc_root = "/etc");

// The runtime value from a sysctl answer: the text after the first ": " up to the next one.
std::string runtime_value_of(const std::string& sysctl_output);

Result<std::string> get_system_architecture();

} // namespace kestrion
