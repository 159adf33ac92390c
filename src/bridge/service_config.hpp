#pragma once

#include "support/json.hpp"

#include <string>

namespace kestrion {

// The settings the interface needs for the web service, under the names the interface uses.
Json service_config_json();

// Document-start script (app scheme only) that installs the record as a frozen
// `window.__KESTRION_CONFIG__`; the bundle carries no address, client secret or key itself.
std::string service_config_script();

} // namespace kestrion
