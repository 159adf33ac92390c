#include "command/registry.hpp"

namespace kestrion {

void register_cloud_bodies(BodyRegistry&) {}

} // namespace kestrion
