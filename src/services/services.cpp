#include "bridge/services.hpp"

namespace kestrion {

void register_core_services(ServiceTable&, AppContext&) {}

} // namespace kestrion
