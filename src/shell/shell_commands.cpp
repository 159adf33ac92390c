#include "command/registry.hpp"

namespace kestrion {

void register_shell_bodies(BodyRegistry&) {}

} // namespace kestrion
