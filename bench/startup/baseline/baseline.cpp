// The bare baseline of the start-up benchmark: one GTK window with a WebKitGTK view loading
// one page from a custom scheme. Automation is on so the same WebDriver driver measures it, and
// the renderer is chosen as the app chooses it. Given a folder and a page in it
// (kestrion-baseline DIR PAGE), the same window shows that page, served from the folder.
#include "app/renderer.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

namespace {

constexpr const char* kPage = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Baseline</title></head>"
                              "<body><h1>Baseline</h1><p>One page from a custom scheme.</p></body></html>";

WebKitWebView* g_view = nullptr;
std::string g_page_dir;

// The bare window links nothing of the app's, so it keeps its own short list of types.
const char* type_of(const std::string& file)
{
    if (file.ends_with(".js") || file.ends_with(".mjs"))
        return "text/javascript"; // module scripts load only with a script type
    if (file.ends_with(".css"))
        return "text/css";
    if (file.ends_with(".svg"))
        return "image/svg+xml";
    return "text/html";
}

// Only files inside the folder are served.
void serve_file(WebKitURISchemeRequest* request)
{
    const char* path = webkit_uri_scheme_request_get_path(request);
    gchar* file = g_canonicalize_filename(path && *path == '/' ? path + 1 : "", g_page_dir.c_str());
    std::string name = file;
    g_free(file);
    gchar* data = nullptr;
    gsize length = 0;
    if (!name.starts_with(g_page_dir + "/") || !g_file_get_contents(name.c_str(), &data, &length, nullptr)) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page file: %s", path ? path : "");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(length), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), type_of(name));
    g_object_unref(stream);
}

void on_request(WebKitURISchemeRequest* request, gpointer)
{
    if (!g_page_dir.empty()) {
        serve_file(request);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(kPage, static_cast<gssize>(std::strlen(kPage)), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kPage)), "text/html");
    g_object_unref(stream);
}

WebKitWebView* on_create_view(WebKitAutomationSession*, gpointer) { return g_view; }

void on_automation(WebKitWebContext*, WebKitAutomationSession* session, gpointer)
{
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "baseline");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_view), nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    kestrion::choose_renderer();
    gtk_init(&argc, &argv);
    std::string page = "index.html";
    if (argc == 3) {
        gchar* dir = g_canonicalize_filename(argv[1], nullptr);
        g_page_dir = dir;
        g_free(dir);
        page = argv[2];
    }
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "bench", on_request, nullptr, nullptr);
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation), nullptr);
    g_view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation", TRUE, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect_swapped(g_view, "close", G_CALLBACK(gtk_widget_destroy), window);
    webkit_web_view_load_uri(g_view, ("bench://localhost/" + page).c_str());
    gtk_widget_show_all(window);
    gtk_main();
    g_object_unref(context);
    return 0;
}
