#pragma once

// Shell services that need GTK: file and message dialogs, window geometry, clipboard.
// Called on the GTK main thread; dialogs answer asynchronously through the reply.
#include "services/service_table.hpp"

#include <gtk/gtk.h>

namespace kestrion::app {

void register_gtk_services(ServiceTable& table, AppContext& app, GtkWindow* main_window);

class Shell;
// "window.readyToClose" {id}: the page has written what it held; its window may go.
void register_close_service(ServiceTable& table, Shell& shell);

} // namespace kestrion::app
