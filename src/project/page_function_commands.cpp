#include "command/registry.hpp"

namespace kestrion {

void register_page_function_bodies(BodyRegistry&) {}

} // namespace kestrion
