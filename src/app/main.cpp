// kestrion: the desktop application. Start-up order: the runtime, the menu, the sign-in state,
// the application (dispatcher, services, window "main" on the embedded start page), the setup
// hook, then the GUI loop on this thread.
#include "account/auth_state.hpp"
#include "app/gtk_services.hpp"
#include "app/menu.hpp"
#include "app/setup_hook.hpp"
#include "app/shell.hpp"
#include "bridge/asset_server.hpp"
#include "bridge/router.hpp"
#include "command/registry.hpp"
#include "support/dirs.hpp"
#include "support/runtime.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace kestrion;

namespace {

// WebDriver may drive the app only when the test environment asks for it: automation opens an
// unauthenticated control port on loopback.
bool automation_requested()
{
    const char* flag = std::getenv("KESTRION_AUTOMATION");
    return flag && std::strcmp(flag, "1") == 0;
}

// The 32 by 32 window icon, decoded from the embedded interface's icon; none when it is missing.
void set_window_icon(GtkWindow* window)
{
    auto icon = serve_asset(embedded_assets(), "/favicon.svg", {});
    if (icon.status != 200)
        return;
    app::GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    gdk_pixbuf_loader_set_size(loader.get(), 32, 32);
    bool ok = gdk_pixbuf_loader_write(
        loader.get(), reinterpret_cast<const guchar*>(icon.body.data()), icon.body.size(), nullptr);
    ok = gdk_pixbuf_loader_close(loader.get(), nullptr) && ok;
    if (GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr)
        gtk_window_set_icon(window, pixbuf);
}

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::fflush(stderr);
    _exit(1);
}

int async_main(Runtime& start_runtime, int argc, char** argv)
{
    g_set_prgname(kAppIdentifier);
    GError* error = nullptr;
    if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, &error)) {
        std::string detail = error ? error->message : "cannot open the display";
        if (error)
            g_error_free(error);
        fail("Running the application failed", detail);
    }
    g_set_application_name(kProductName);

    // The menu exists before the application; its handler reaches the application once built.
    AppContext* app_slot = nullptr;
    GtkAccelGroup* accels = gtk_accel_group_new();
    GtkWidget* menu_bar = app::build_menu_bar(accels, [&app_slot](const std::string& item) {
        if (app_slot)
            app::menu_handler(*app_slot, item);
    });

    auto auth = build_auth_state();

    app::Shell shell(automation_requested());
    AppContext app(shell, auth, &start_runtime);
    app_slot = &app;
    BodyRegistry bodies;
    register_all_bodies(bodies);
    Dispatcher dispatcher(app, std::move(bodies));
    ServiceTable services;
    register_core_services(services, app);
    Router router(dispatcher, services);
    shell.set_router(&router);

    std::string window_error;
    GtkWindow* main_window = shell.create_window(
        app::WindowOptions { "main", kProductName, 800, 600, "index.html", menu_bar, accels }, window_error);
    g_object_unref(accels);
    if (!main_window)
        fail("Running the application failed", window_error);
    set_window_icon(main_window);
    app::register_gtk_services(services, app, main_window);

    app::setup_hook(app);
    shell.run();

    // The loop has ended: the exit hooks stop the children the interface started.
    app.shutdown();
    std::fflush(stdout);
    std::fflush(stderr);
    // Background servers may still hold threads; end without unwinding them.
    _exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    std::unique_ptr<Runtime> runtime;
    try {
        runtime = std::make_unique<Runtime>(std::max(2u, std::thread::hardware_concurrency()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Failed building the Runtime: %s\n", e.what());
        return 1;
    }
    return async_main(*runtime, argc, argv);
}
