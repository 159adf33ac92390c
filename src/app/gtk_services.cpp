#include "app/gtk_services.hpp"

namespace kestrion::app {

void register_gtk_services(ServiceTable&, AppContext&, GtkWindow*) {}

} // namespace kestrion::app
