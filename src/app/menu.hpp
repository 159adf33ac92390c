#pragma once

#include "command/context.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace kestrion::app {

// Called with the identifier of the menu item the user chose.
using MenuHandler = std::function<void(const std::string& item_id)>;

// The window's menu bar. Accelerators go into `accels`, which the window adopts.
GtkWidget* build_menu_bar(GtkAccelGroup* accels, MenuHandler handler);

// What a menu item does once the application runs (emits the menu events).
void menu_handler(AppContext& app, const std::string& item_id);

} // namespace kestrion::app
