#include "command/registry.hpp"

namespace kestrion {

void register_git_bodies(BodyRegistry&) {}

} // namespace kestrion
