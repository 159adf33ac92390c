#include "command/registry.hpp"

namespace kestrion {

void register_session_bodies(BodyRegistry&) {}

} // namespace kestrion
