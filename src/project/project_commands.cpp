#include "command/registry.hpp"

namespace kestrion {

void register_project_bodies(BodyRegistry&) {}

} // namespace kestrion
