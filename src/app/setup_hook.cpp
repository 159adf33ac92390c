/*
 * The start-up hook is empty, so calling it changes nothing.
 */
#include "app/setup_hook.hpp"

namespace kestrion::app {

void setup_hook(AppContext&) { }

} // namespace kestrion::app
