/*
 * Runs the application's windows: each is a GTK window around a WebKit view that loads the
 * embedded interface. Page messages arrive in on_script_message, are checked in handle_message and
 * go to the router; replies and events return as scripts run in the page. Windows live in
 * m_windows, used on the main thread, while m_labels repeats their names under a mutex for callers
 * on other threads. Closing normally asks the page first and ends in on_window_destroy, which
 * frees the entry and stops the main loop after the last window.
 */
#include "app/shell.hpp"

#include "app/local_file_scheme.hpp"
#include "app/scheme_reply.hpp"
#include "services/opener.hpp"

#include "bridge/asset_server.hpp"
#include "bridge/page_bridge.hpp"
#include "bridge/service_config.hpp"
#include "support/dirs.hpp"
#include "support/settings.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <utility>

namespace kestrion::app {

namespace {

    struct MainCall {
        std::function<void()> fn;
    };

    // One-shot: the call runs once, and GLib then frees it through free_main_call.
    gboolean run_main_call(gpointer data)
    {
        static_cast<MainCall*>(data)->fn();
        return G_SOURCE_REMOVE;
    }

    // Takes ownership in a temporary that is destroyed at once, which deletes the call.
    void free_main_call(gpointer data) { std::unique_ptr<MainCall>(static_cast<MainCall*>(data)); }

    // Outside addresses go to the restricted opener (http, https and mailto only).
    void open_outside(const std::string& uri)
    {
        if (auto r = services::open_url(uri); !r)
            std::fprintf(stderr, "Opening an outside link failed: %s\n", r.error().c_str());
    }

    // The page name is given without a leading slash: "index.html" becomes the app origin followed
    // by "/index.html".
    std::string start_uri(const std::string& page) { return std::string(kAppOrigin) + "/" + page; }

    // The web-process extension (src/app/web_process) is built into a folder beside the executable.
    std::string web_process_extensions_dir()
    {
        GError* error = nullptr;
        // Follows the link to the running executable, so the folder is found whatever the working
        // directory: /opt/k/bin/app gives /opt/k/bin/web-process. If the link cannot be read, the
        // result is empty and the constructor sets up no extension.
        gchar* exe = g_file_read_link("/proc/self/exe", &error);
        if (!exe) {
            g_clear_error(&error);
            return {};
        }
        gchar* dir = g_path_get_dirname(exe);
        std::string out = std::string(dir) + "/web-process";
        g_free(dir);
        g_free(exe);
        return out;
    }

    // The page waits about 3 s for its writes; this only covers a page that never answers.
    constexpr guint kCloseLimitMs = 4000;

} // namespace

void run_on_main(std::function<void()> fn)
{
    // The main loop owns the call from here and frees it with free_main_call.
    auto call = std::make_unique<MainCall>(MainCall { std::move(fn) });
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_main_call, call.release(), free_main_call);
}

// Prepares the web context that later windows share. Storage folders, extensions and schemes are
// set before any view exists, because pages start loading as soon as create_window runs.
Shell::Shell(bool automation)
    : m_automation(automation)
    , m_csp(csp_from_settings())
{
    // The page's own storage lives beside the app's folders, not in WebKit's default place,
    // which is named after the program and would share the app's data folder.
    auto data_dir = dirs::app_data_dir() + "/.webkit";
    auto cache_dir = dirs::app_cache_dir().value_or(dirs::cache_home() + "/" + kAppIdentifier) + "/webkit";
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    m_context.reset(webkit_web_context_new_with_website_data_manager(data.get()));
    if (auto extensions = web_process_extensions_dir(); !extensions.empty()) {
        webkit_web_context_set_web_extensions_directory(m_context.get(), extensions.c_str());
        std::string origin(kAppOrigin);
        // The extension receives the app's origin as its start-up data; the context takes over the
        // floating variant.
        webkit_web_context_set_web_extensions_initialization_user_data(
            m_context.get(), g_variant_new_string(origin.c_str()));
    }
    std::string scheme(kAppScheme);
    // Requests come back with this as their data, so the shell must stay at one address while the
    // context serves pages.
    webkit_web_context_register_uri_scheme(m_context.get(), scheme.c_str(), &Shell::on_scheme_request, this, nullptr);
    register_local_file_scheme(m_context.get());
    auto* security = webkit_web_context_get_security_manager(m_context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    if (m_automation) {
        webkit_web_context_set_automation_allowed(m_context.get(), TRUE);
        g_signal_connect(m_context.get(), "automation-started", G_CALLBACK(&Shell::on_automation_started), this);
    }
}

// Window signals carry raw pointers to entries that are freed with m_windows; disconnecting first
// keeps a later destroy from reaching them.
Shell::~Shell()
{
    for (auto& [label, window] : m_windows)
        g_signal_handlers_disconnect_by_data(window->window, window.get());
}

// Builds a window and starts loading its page. Returns null with error filled in when the label is
// taken or WebKit refuses a step; the entry is stored only at the end, so a failure leaves no
// trace in m_windows or m_labels.
GtkWindow* Shell::create_window(const WindowOptions& options, std::string& error)
{
    if (m_windows.contains(options.label)) {
        error = "a window labelled " + options.label + " exists already";
        return nullptr;
    }
    // Allocated on its own because the signal handlers below keep its raw address, which stays the
    // same when the pointer moves into the map.
    auto entry = std::make_unique<Window>();
    entry->label = options.label;
    // The key is written into this window's script, and read_page_message checks incoming messages
    // against it.
    entry->key = make_run_key();
    entry->shell = this;

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    std::string handler(kMessageHandlerName);
    std::string signal = "script-message-received::" + handler;
    // Connected before the handler is registered, so that no early message is lost.
    g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(&Shell::on_script_message), entry.get());
    if (!webkit_user_content_manager_register_script_message_handler(content.get(), handler.c_str())) {
        error = "registering the message handler failed";
        return nullptr;
    }
    auto script_text = bridge_user_script(entry->key, entry->label) + service_config_script();
    // The script contains the window's key, so it is injected only into top frames of the app's
    // own origin.
    std::string allow_pattern = std::string(kAppOrigin) + "/*";
    const gchar* allow[] = { allow_pattern.c_str(), nullptr };
    auto* script = webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);

    // The context and content manager can be set only at construction, hence g_object_new with
    // properties.
    auto* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(),
        "user-content-manager", content.get(), "is-controlled-by-automation", m_automation ? TRUE : FALSE, nullptr));
    if (!view_widget) {
        error = "creating the web view failed";
        return nullptr;
    }
    entry->view = WEBKIT_WEB_VIEW(view_widget);
    auto* settings = webkit_web_view_get_settings(entry->view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    g_signal_connect(entry->view, "decide-policy", G_CALLBACK(&Shell::on_decide_policy), entry.get());
    g_signal_connect(entry->view, "close", G_CALLBACK(&Shell::on_view_close), entry.get());

    entry->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(entry->window), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(entry->window), options.width, options.height);
    if (options.accels)
        gtk_window_add_accel_group(GTK_WINDOW(entry->window), options.accels);
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    if (options.menu_bar)
        gtk_box_pack_start(GTK_BOX(box), options.menu_bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), view_widget, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(entry->window), box);
    g_signal_connect(entry->window, "destroy", G_CALLBACK(&Shell::on_window_destroy), entry.get());
    g_signal_connect(entry->window, "delete-event", G_CALLBACK(&Shell::on_delete_event), entry.get());

    webkit_web_view_load_uri(entry->view, start_uri(options.start_page).c_str());
    gtk_widget_show_all(entry->window);
    gtk_widget_grab_focus(view_widget);

    // Read before entry is moved into the map, after which it is null.
    auto* gtk_window = GTK_WINDOW(entry->window);
    {
        std::lock_guard lock(m_labels_mutex);
        // From here on emit_to and emit_all count the window as present.
        m_labels.insert(entry->label);
    }
    m_windows.emplace(entry->label, std::move(entry));
    return gtk_window;
}

void Shell::run()
{
    // The loop is ended by the last window's destruction, so without a window it might never
    // return.
    if (m_windows.empty())
        return;
    // GLib delivers the signal through the main loop and not in signal context, so the handler may
    // use GTK and allocate.
    guint terminate = g_unix_signal_add(SIGTERM, &Shell::on_terminate_signal, this);
    gtk_main();
    g_source_remove(terminate);
}

// Asks the page to save before its window closes. The window then goes by whichever comes first:
// confirm_close with the right id, or the time limit.
void Shell::request_close(const std::string& label)
{
    auto* window = find(label);
    if (!window || window->close_id)
        return; // asked already: the page's answer or the limit closes it
    // A non-zero close_id marks a request under way, so a second click on the close button neither
    // restarts the timer nor asks again.
    window->close_id = ++m_close_seq;
    window->close_timer = g_timeout_add(kCloseLimitMs, &Shell::on_close_timeout, window);
    // If the label is not registered no page can answer, so the window is destroyed at once.
    // Success only means the event was passed on, which is why the timer is already running.
    if (!emit_to(label, "window_close_requested", Json { { "id", window->close_id } }))
        gtk_widget_destroy(window->window);
}

void Shell::confirm_close(const std::string& label, std::uint64_t id)
{
    run_on_main([this, label, id] {
        // The id must match the pending request: with close_id 3, an answer for 2 is ignored. Zero
        // is refused because it is also the value of a window that was never asked.
        if (auto* window = find(label); window && id && window->close_id == id)
            gtk_widget_destroy(window->window);
    });
}

gboolean Shell::on_delete_event(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    window->shell->request_close(window->label);
    return TRUE; // the window stays until its page has written what it holds
}

gboolean Shell::on_close_timeout(gpointer data)
{
    auto* window = static_cast<Window*>(data);
    // Cleared first, because on_window_destroy would otherwise remove the very source that is
    // running now.
    window->close_timer = 0;
    std::fprintf(stderr, "The page did not answer the close request in time; closing the window\n");
    gtk_widget_destroy(window->window);
    return G_SOURCE_REMOVE;
}

gboolean Shell::on_terminate_signal(gpointer data)
{
    auto* self = static_cast<Shell*>(data);
    // Labels are copied because request_close can destroy a window and erase it from the map
    // during the loop.
    std::vector<std::string> labels;
    for (auto& [label, window] : self->m_windows)
        labels.push_back(label);
    for (auto& label : labels)
        self->request_close(label);
    // Keeps the source in place, so that run() can remove it by its id after the loop ends.
    return G_SOURCE_CONTINUE;
}

// m_windows has no lock, so this belongs on the main thread. The pointer is valid until the window
// is destroyed.
Shell::Window* Shell::find(const std::string& label)
{
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
}

// Can be called from any thread: the script moves into a call on the main thread, and the window
// is looked up there. If it has closed meanwhile, the script is dropped.
template<typename Text> void Shell::evaluate(const std::string& label, Text script)
{
    run_on_main([this, label, script = std::move(script)] {
        if (auto* window = find(label))
            webkit_web_view_evaluate_javascript(window->view, reinterpret_cast<const char*>(script.data()),
                static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

void Shell::emit_all(const std::string& event, const Json& payload)
{
    std::vector<std::string> labels;
    {
        // The lock covers just the copy, so other threads do not wait while scripts are built.
        std::lock_guard lock(m_labels_mutex);
        labels.assign(m_labels.begin(), m_labels.end());
    }
    for (auto& label : labels)
        evaluate(label, event_script(event, payload, label));
}

// Returns false when no such window is registered. True means the script was handed over, not that
// the page ran it.
bool Shell::emit_to(const std::string& window, const std::string& event, const Json& payload)
{
    {
        std::lock_guard lock(m_labels_mutex);
        if (!m_labels.contains(window))
            return false;
    }
    evaluate(window, event_script(event, payload, window));
    return true;
}

// A message must pass two checks before it is routed: the view shows an address of the app, and
// the text carries this window's key. A refused message gets no reply, just a line on stderr.
void Shell::handle_message(Window& window, const std::string& text)
{
    const char* uri = webkit_web_view_get_uri(window.view);
    if (!uri || !is_app_uri(uri)) {
        std::fprintf(stderr, "Refused a message from a page outside the app\n");
        return;
    }
    auto message = read_page_message(text, window.key);
    if (!message) {
        std::fprintf(stderr, "Refused a message: %s\n", message.error().c_str());
        return;
    }
    if (!m_router)
        return;
    auto label = window.label;
    // Taken out before the message is copied into the reply callback, so the copy carries the ids
    // without a second set of arguments.
    Json args = std::exchange(message->args, Json::object());
    // The callback keeps the label and not the window, since a reply may come after the window has
    // gone.
    m_router->route(message->cmd, std::move(args), label,
        [this, label, ids = *message](bool ok, Json value, std::string_view kind) {
            // The in-place form is tried first; when it gives no script, reply_script builds one
            // that also carries the error kind.
            if (auto script = reply_script_in_place(ids, ok, value))
                evaluate(label, std::move(*script));
            else
                evaluate(label, reply_script(ids, ok, value, kind));
        });
}

void Shell::on_scheme_request(WebKitURISchemeRequest* request, gpointer data)
{
    auto* self = static_cast<Shell*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    AssetResponse answer;
    if (uri && is_app_uri(uri))
        answer = serve_asset(embedded_assets(), path ? path : "/", self->m_csp);
    else
        answer = serve_asset({}, "/", self->m_csp); // another host on our scheme: nothing there
    finish_scheme_request(request, std::move(answer));
}

// Accepts text only. The value belongs to the result and is not released here, while the string
// made from it is a new one that is freed after copying.
void Shell::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) {
        std::fprintf(stderr, "Refused a message that is not text\n");
        return;
    }
    gchar* text = jsc_value_to_string(value);
    std::string message(text ? text : "");
    g_free(text);
    window->shell->handle_message(*window, message);
}

gboolean Shell::on_decide_policy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    // Returning FALSE leaves other decisions, such as those about responses, to WebKit's default.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string target = uri ? uri : "";
    // WebKitGTK does not say which frame navigates, so every navigation is held to the main frame's rule.
    auto verdict = judge_navigation(target, true, webkit_navigation_action_is_user_gesture(action));
    // A request for a new window is never used, even when its address is allowed: it falls through
    // and is ignored.
    if (verdict == NavigationVerdict::Allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    if (verdict == NavigationVerdict::OpenOutside)
        open_outside(target);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Every way of closing a window ends here. Timer and signals go before the entry is freed, as they
// hold raw pointers to it.
void Shell::on_window_destroy(GtkWidget*, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    auto* self = window->shell;
    // Copied because the erase below frees the window and its label with it.
    auto label = window->label;
    if (window->close_timer)
        g_source_remove(window->close_timer);
    g_signal_handlers_disconnect_by_data(window->view, window);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(window->view), window);
    {
        std::lock_guard lock(self->m_labels_mutex);
        self->m_labels.erase(label);
    }
    self->m_windows.erase(label);
    if (self->m_windows.empty())
        gtk_main_quit();
}

// A page that closes itself is destroyed directly, without the question request_close would send.
void Shell::on_view_close(WebKitWebView*, gpointer data) { gtk_widget_destroy(static_cast<Window*>(data)->window); }

void Shell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data)
{
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "kestrion");
    unsigned major = 0, minor = 0, micro = 0;
    // A version "1.2.3" fills the three numbers; parts that cannot be read stay 0.
    std::sscanf(kAppVersion, "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&Shell::on_automation_create_view), data);
}

// Gives the automation session the existing main view instead of a new one, or null once that
// window has closed.
WebKitWebView* Shell::on_automation_create_view(WebKitAutomationSession*, gpointer data)
{
    auto* self = static_cast<Shell*>(data);
    auto* main = self->find("main");
    return main ? main->view : nullptr;
}

} // namespace kestrion::app
