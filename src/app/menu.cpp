#include "app/menu.hpp"

namespace kestrion::app {

GtkWidget* build_menu_bar(GtkAccelGroup*, MenuHandler) { return gtk_menu_bar_new(); }

void menu_handler(AppContext&, const std::string&) { }

} // namespace kestrion::app
