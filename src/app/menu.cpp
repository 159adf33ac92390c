/*
 * Builds the window's menu bar and turns chosen items into events for the page. Most items carry
 * an identifier to the handler given to build_menu_bar, and menu_handler maps that identifier to
 * an event, some with a payload, or to opening the invitation link. The Minimize and Close Window
 * items skip this path and act on the window that holds the bar.
 */
#include "app/menu.hpp"

#include "services/opener.hpp"
#include "shell/system_facts.hpp"
#include "support/settings.hpp"

#include <iostream>

namespace kestrion::app {

namespace {

    // One per menu item, owned by the item's "activate" connection and deleted with it.
    struct ItemData {
        MenuHandler* handler;
        std::string id;
    };

    // The handler outlives every item: the menu lives as long as the process.
    MenuHandler* g_handler = nullptr;

    void on_item_activate(GtkMenuItem*, gpointer user)
    {
        auto* data = static_cast<ItemData*>(user);
        // Checks the pointer as well as the function, since calling an empty std::function throws.
        if (data->handler && *data->handler)
            (*data->handler)(data->id);
    }

    // Adds an item that reports its id when chosen. A key of 0 means no shortcut; otherwise it is
    // Ctrl plus that key. g_handler is copied into the item here, so it has to be set beforehand.
    GtkWidget* add_item(GtkWidget* menu, GtkAccelGroup* accels, const char* title, const char* id, guint key = 0)
    {
        GtkWidget* item = gtk_menu_item_new_with_label(title);
        auto* data = new ItemData { g_handler, id };
        g_signal_connect_data(
            item, "activate", G_CALLBACK(on_item_activate), data,
            +[](gpointer d, GClosure*) { delete static_cast<ItemData*>(d); }, GConnectFlags(0));
        if (key)
            gtk_widget_add_accelerator(item, "activate", accels, key, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        return item;
    }

    void add_separator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

    // Returns the drop-down menu that items are added to, not the title item placed in the bar.
    GtkWidget* add_submenu(GtkWidget* bar, const char* title)
    {
        GtkWidget* top = gtk_menu_item_new_with_label(title);
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
        return menu;
    }

    // The window items act on the window itself and never reach the handler.
    void add_window_item(GtkWidget* menu, GtkWidget* bar, GtkAccelGroup* accels, const char* title, bool close,
        guint key, GdkModifierType mods = GDK_CONTROL_MASK)
    {
        GtkWidget* item = gtk_menu_item_new_with_label(title);
        // The bar is passed instead of a window because it has no window yet while the menu is
        // being built; the window is looked up when the item is chosen.
        g_signal_connect(item, "activate",
            close ? G_CALLBACK(+[](GtkMenuItem*, gpointer bar) {
                // For a widget outside any window GTK returns the topmost ancestor, so the type is
                // checked. gtk_window_close raises "delete-event" as the title bar does, so the
                // shell can still ask the page first.
                if (auto* w = gtk_widget_get_toplevel(GTK_WIDGET(bar)); GTK_IS_WINDOW(w))
                    gtk_window_close(GTK_WINDOW(w));
            })
                  : G_CALLBACK(+[](GtkMenuItem*, gpointer bar) {
                        if (auto* w = gtk_widget_get_toplevel(GTK_WIDGET(bar)); GTK_IS_WINDOW(w))
                            gtk_window_iconify(GTK_WINDOW(w));
                    }),
            bar);
        if (key)
            gtk_widget_add_accelerator(item, "activate", accels, key, mods, GTK_ACCEL_VISIBLE);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }

    void open_invitation()
    {
        // The restricted opener starts the browser without waiting for it.
        if (auto r = services::open_url(Settings::get().text("discordInviteUrl")); !r)
            std::cerr << "Failed to open Discord link: " << r.error() << std::endl;
    }

} // namespace

GtkWidget* build_menu_bar(GtkAccelGroup* accels, MenuHandler handler)
{
    // Must come before the first add_item, which copies this pointer. The function lives on the
    // heap because items call it long after this returns.
    g_handler = new MenuHandler(std::move(handler));
    GtkWidget* bar = gtk_menu_bar_new();

    GtkWidget* file = add_submenu(bar, "File");
    add_item(file, accels, "New", "new", GDK_KEY_n);
    add_separator(file);
    add_item(file, accels, "Open", "open", GDK_KEY_o);

    GtkWidget* window = add_submenu(bar, "Window");
    add_window_item(window, bar, accels, "Minimize", false, GDK_KEY_m);
    // Ctrl+W is the page's (it closes the active tab), so closing the window takes Shift too.
    add_window_item(
        window, bar, accels, "Close Window", true, GDK_KEY_w, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));

    GtkWidget* project = add_submenu(bar, "Project");
    add_item(project, accels, "Close project", "close_project");
    add_item(project, accels, "Open project", "open_project");
    add_separator(project);
    add_item(project, accels, "Reset Dependencies", "reset_dependency");

    GtkWidget* help = add_submenu(bar, "Help");
    add_item(help, accels, "About", "about");
    add_item(help, accels, "Report Issue", "report_issue");
    add_item(help, accels, "Documentation", "documentation");
    add_separator(help);
    add_item(help, accels, "Enable Debug Mode", "enable_debug");
    add_item(help, accels, "Share Debug Logs", "share_debug_logs");

    GtkWidget* discord = add_submenu(bar, "Join Discord");
    add_item(discord, accels, "Join Kestrion Discord", "join_discord");
    return bar;
}

// Takes the id given to add_item. An id that matches nothing is ignored.
void menu_handler(AppContext& app, const std::string& id)
{
    // Pairs an item id with the event sent to every window with a null payload. The names can
    // differ: "new" emits "new_file" and "enable_debug" emits "enable_debug_mode".
    static const std::pair<const char*, const char*> plain[] = {
        { "new", "new_file" },
        { "open", "open_file" },
        { "close_project", "close_project" },
        { "open_project", "open_project" },
        { "reset_dependency", "reset_dependency" },
        { "about", "about" },
        { "documentation", "documentation" },
        { "enable_debug", "enable_debug_mode" },
    };
    for (auto& [item, event] : plain) {
        if (id == item) {
            app.events().emit_all(event, Json(nullptr));
            return;
        }
    }
    // These ids are handled apart because their payloads are gathered at the moment of the click,
    // or because no event is sent.
    if (id == "report_issue")
        app.events().emit_all("report_issue", Json(system_facts::report_issue_payload()));
    else if (id == "share_debug_logs")
        app.events().emit_all("share_debug_logs", Json(system_facts::debug_log_facts_payload()));
    else if (id == "join_discord")
        open_invitation();
}

} // namespace kestrion::app
