#pragma once

// The desktop shell: windows with a web view on the private scheme, and the adapter between
// WebKit script messages and the bridge router. Everything here runs on the GTK main thread,
// except the EventSink calls and replies, which may come from any thread and are marshalled.
#include "bridge/router.hpp"
#include "command/context.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace kestrion::app {

template<typename T> struct GObjectDeleter {
    void operator()(T* p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template<typename T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// Runs `fn` on the GTK main thread: at once when called there, else from the main loop.
void run_on_main(std::function<void()> fn);

struct WindowOptions {
    std::string label;
    std::string title;
    int width = 800;
    int height = 600;
    std::string start_page; // path under the private scheme, e.g. "index.html"
    GtkWidget* menu_bar = nullptr;
    GtkAccelGroup* accels = nullptr;
};

class Shell final : public EventSink {
public:
    // `automation` lets WebDriver drive the main window (tests only).
    explicit Shell(bool automation);
    ~Shell() override;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Must be set before the first window loads.
    void set_router(Router* router) { m_router = router; }

    // Creates and shows a window; false with a message in `error` when it cannot.
    GtkWindow* create_window(const WindowOptions& options, std::string& error);

    // Runs the GUI loop until the last window closes. SIGTERM closes every window as the user
    // would, so the page still writes what it holds.
    void run();

    // Closing a window first asks its page to commit every pending edit (the event
    // "window_close_requested" {id}); the window goes when the page answers that id through
    // `confirm_close`, or after a short limit when it never does.
    void request_close(const std::string& label);
    void confirm_close(const std::string& label, std::uint64_t id);

    void emit_all(const std::string& event, const Json& payload) override;
    bool emit_to(const std::string& window, const std::string& event, const Json& payload) override;

private:
    struct Window {
        std::string label;
        std::string key;
        GtkWidget* window = nullptr;
        WebKitWebView* view = nullptr;
        Shell* shell = nullptr;
        std::uint64_t close_id = 0; // the close request the page is answering, 0 when none
        guint close_timer = 0;
    };

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
    static gboolean on_decide_policy(
        WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data);
    static void on_window_destroy(GtkWidget*, gpointer data);
    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean on_close_timeout(gpointer data);
    static gboolean on_terminate_signal(gpointer data);
    static void on_view_close(WebKitWebView*, gpointer data);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data);

    void handle_message(Window& window, const std::string& text);
    // Text is a std::string or json_text::Bytes; moved, not copied: a reply can be megabytes.
    template<typename Text> void evaluate(const std::string& label, Text script);
    Window* find(const std::string& label);

    bool m_automation;
    std::string m_csp;
    GObjectPtr<WebKitWebContext> m_context;
    Router* m_router = nullptr;
    std::map<std::string, std::unique_ptr<Window>> m_windows; // main thread only
    std::mutex m_labels_mutex;
    std::set<std::string> m_labels; // open windows, readable from any thread
    std::uint64_t m_close_seq = 0;
};

} // namespace kestrion::app
