#include "command/registry.hpp"

namespace kestrion {

void register_account_bodies(BodyRegistry&) {}

} // namespace kestrion
