#include "command/registry.hpp"

namespace kestrion {

void register_project_data_bodies(BodyRegistry&) {}

} // namespace kestrion
