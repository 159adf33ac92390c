// kestrion: the desktop application. Start-up order: the runtime, the menu, the sign-in state,
// the application (dispatcher, services, window "main" on the embedded start page), the setup
// hook, then the GUI loop on this thread.
#include "account/auth_state.hpp"
#include "app/gtk_services.hpp"
#include "app/menu.hpp"
#include "app/renderer.hpp"
#include "app/setup_hook.hpp"
#include "app/shell.hpp"
#include "bridge/assembly.hpp"
#include "bridge/asset_server.hpp"
#include "bridge/router.hpp"
#include "services/process_control.hpp"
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

// The 32 by 32 window icon from the embedded interface files; none when it is missing. A PNG
// rather than the SVG favicon (ui/public/icon-32.png is that drawn at 32 by 32): decoding SVG
// pulls in an SVG renderer that holds about 6 MB for the life of the process.
void set_window_icon(GtkWindow* window)
{
    auto icon = serve_asset(embedded_assets(), "/icon-32.png", {});
    if (icon.status != 200)
        return;
    app::GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader)
        return;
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
    Assembly core(shell, auth, &start_runtime);
    auto& app = core.app;
    auto& services = core.services;
    app_slot = &app;
    shell.set_router(&core.router);

    std::string window_error;
    GtkWindow* main_window = shell.create_window(
        app::WindowOptions { "main", kProductName, 800, 600, "index.html", menu_bar, accels }, window_error);
    g_object_unref(accels);
    if (!main_window)
        fail("Running the application failed", window_error);
    // The icon is the taskbar's, not the page's: set once the loop runs, the PNG decoder's loading
    // and the icon's conversion (4-8 ms) no longer hold up the page's start.
    g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer window) {
            set_window_icon(GTK_WINDOW(window));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(main_window), g_object_unref);
    app::register_gtk_services(services, app, main_window);
    app::register_close_service(services, shell);

    // process.exit and process.relaunch end the GUI loop in order rather than mid-frame.
    static int exit_code = 0;
    static bool relaunch = false;
    services::set_process_control({
        [](AppContext&, int code) {
            exit_code = code;
            app::run_on_main([] { gtk_main_quit(); });
        },
        [](AppContext&) {
            relaunch = true;
            app::run_on_main([] { gtk_main_quit(); });
        },
    });

    app::setup_hook(app);
    shell.run();

    // The loop has ended: the exit hooks stop the children the interface started.
    app.shutdown();
    std::fflush(stdout);
    std::fflush(stderr);
    if (relaunch) {
        char* args[] = { const_cast<char*>("/proc/self/exe"), nullptr };
        execv(args[0], args);
    }
    // Background servers may still hold threads; end without unwinding them.
    _exit(exit_code);
}

} // namespace

int main(int argc, char** argv)
{
    choose_renderer();
    std::unique_ptr<Runtime> runtime;
    try {
        runtime = std::make_unique<Runtime>(std::max(2u, std::thread::hardware_concurrency()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Failed building the Runtime: %s\n", e.what());
        return 1;
    }
    return async_main(*runtime, argc, argv);
}
