/*
 * Gives the page services that reach the desktop: file and message dialogs, the main window's
 * size, position and theme, the clipboard, and the answer to a close request. The GTK work goes
 * through on_main and its outcome comes back through the reply callback. Dialog and window
 * services share one tracked window reference that turns null once the window is destroyed; window
 * services then answer with an error, while dialogs open without a parent. Sizes and positions are
 * reported in physical pixels, but taken as logical ones unless the caller's type says physical.
 */
#include "app/gtk_services.hpp"

#include "app/shell.hpp"
#include "services/service_util.hpp"

#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace kestrion::app {

using services::arg_flag;
using services::arg_opt_text;
using services::arg_text;

namespace {

    // Runs fn on the GTK main thread: at once when already there, else queued to the main loop.
    void on_main(std::function<void()> fn)
    {
        // GLib carries one raw pointer, so the function moves to the heap. The destroy callback
        // below owns it after release() and frees it even if the queued call is dropped before it
        // runs.
        auto task = std::make_unique<std::function<void()>>(std::move(fn));
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                // Ends the call after one run; G_SOURCE_CONTINUE would make GLib call the function
                // again.
                return G_SOURCE_REMOVE;
            },
            task.release(), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    // The main window, forgotten when GTK destroys it.
    struct WindowRef {
        GtkWindow* window = nullptr;
    };

    // Wraps the window so that services holding the shared reference see null after its
    // destruction instead of a dangling pointer. A null window is accepted and simply stays null.
    std::shared_ptr<WindowRef> track(GtkWindow* window)
    {
        // GObject remembers the address of the window field and writes null there, so the struct
        // needs a fixed place on the heap that copies of the shared pointer do not move.
        auto ref = std::make_shared<WindowRef>();
        ref->window = window;
        if (window)
            g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&ref->window));
        return ref;
    }

    // A missing key and a value that is not a number, such as the string "800", both give the
    // fallback.
    double number(const Json& args, const char* key, double fallback = 0)
    {
        auto it = args.find(key);
        return it != args.end() && it->is_number() ? it->get<double>() : fallback;
    }

    // An absent type and one that cannot be read both end up as "Logical". Just the two spellings
    // compared below select physical pixels.
    bool is_physical(const Json& args)
    {
        auto type = arg_opt_text(args, "type").value_or(std::nullopt).value_or("Logical");
        return type == "Physical" || type == "physical";
    }

    // Held to at least 1 because setSize and setPosition divide by it.
    int scale_of(GtkWindow* w) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w))); }

    // Answers a dialog's response once and lets the dialog go.
    struct Pending {
        // Emptied by the first response, which is how a later one is kept from replying again.
        ReplyFn reply;
        // Turns the GTK response code into the JSON value sent back; it may read the dialog, so it
        // has to run while the dialog still exists.
        std::function<Json(gint response)> answer;
    };

    // Hands the pending answer to the signal connection, which deletes it when the handler is
    // disconnected or the dialog is finalized. Works for GtkDialog and for GtkNativeDialog, as
    // both have a "response" signal with the same arguments.
    void connect_response(gpointer dialog, std::unique_ptr<Pending> pending)
    {
        g_signal_connect_data(
            dialog, "response", G_CALLBACK(+[](gpointer self, gint response, gpointer data) {
                auto* p = static_cast<Pending*>(data);
                if (p->reply) {
                    // The callback is taken out and the field cleared before the call, so a
                    // response emitted again during the reply finds nothing left to call.
                    auto reply = std::move(p->reply);
                    p->reply = nullptr;
                    reply(true, p->answer(response));
                }
                // A message dialog is a widget and is destroyed here. GtkFileChooserNative is a
                // plain GObject, so the reference received at its creation is dropped instead.
                if (GTK_IS_WIDGET(self))
                    gtk_widget_destroy(GTK_WIDGET(self));
                else // a native dialog: release it once its signal emission is over
                    g_idle_add(
                        +[](gpointer obj) -> gboolean {
                            g_object_unref(obj);
                            return G_SOURCE_REMOVE;
                        },
                        self);
            }),
            pending.release(), [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
    }

    // Adds one chooser filter per object in "filters". Entries of the wrong shape are passed over,
    // and without an array the chooser keeps showing every file.
    void add_filters(GtkFileChooser* chooser, const Json& args)
    {
        auto it = args.find("filters");
        if (it == args.end() || !it->is_array())
            return;
        for (auto& f : *it) {
            if (!f.is_object())
                continue;
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, f.value("name", std::string("Files")).c_str());
            if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array())
                for (auto& e : *ext) {
                    if (!e.is_string())
                        continue;
                    // Filter patterns are case-sensitive, so two are added: "png" gives "*.png"
                    // and "*.PNG". An extension without letters, such as "001", has equal forms
                    // and gets one pattern.
                    auto lower = e.get<std::string>(), upper = lower;
                    for (auto& c : lower)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    for (auto& c : upper)
                        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    gtk_file_filter_add_pattern(filter, ("*." + lower).c_str());
                    if (upper != lower)
                        gtk_file_filter_add_pattern(filter, ("*." + upper).c_str());
                }
            // The chooser takes over the filter's floating reference, so nothing is released here.
            gtk_file_chooser_add_filter(chooser, filter);
        }
    }

    // Shows a native chooser and returns at once; the reply comes from connect_response when the
    // user answers. Choosing gives a path, or an array of paths when "multiple" is set, and
    // cancelling gives null in both modes.
    void open_dialog(const std::shared_ptr<WindowRef>& win, const Json& args, ReplyFn reply)
    {
        bool directory = arg_flag(args, "directory");
        bool multiple = arg_flag(args, "multiple");
        auto title
            = arg_opt_text(args, "title").value_or(std::nullopt).value_or(directory ? "Choose folder" : "Choose file");
        GtkFileChooserNative* native = gtk_file_chooser_native_new(title.c_str(), win->window,
            directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
        auto* chooser = GTK_FILE_CHOOSER(native);
        gtk_file_chooser_set_select_multiple(chooser, multiple);
        // Restricts the choice to local files, since the answer is made of file system paths and
        // not URIs.
        gtk_file_chooser_set_local_only(chooser, TRUE);
        // The path is used as the folder to start in.
        if (auto start = arg_opt_text(args, "defaultPath").value_or(std::nullopt))
            gtk_file_chooser_set_current_folder(chooser, start->c_str());
        if (!directory)
            add_filters(chooser, args);
        auto pending = std::make_unique<Pending>();
        pending->reply = std::move(reply);
        // Holds the chooser as a bare pointer: connect_response drops the dialog's reference after
        // this has run. Capturing a counted reference would make a cycle, as the dialog's own
        // signal owns this function.
        pending->answer = [chooser, multiple](gint response) -> Json {
            if (response != GTK_RESPONSE_ACCEPT)
                return nullptr;
            Json paths = Json::array();
            // Both the list and its strings belong to the caller: each string is freed once
            // copied, the list after the loop.
            GSList* files = gtk_file_chooser_get_filenames(chooser);
            for (GSList* l = files; l; l = l->next) {
                paths.push_back(std::string(static_cast<const char*>(l->data)));
                g_free(l->data);
            }
            g_slist_free(files);
            // One chosen file "/a/b.txt" is answered as ["/a/b.txt"] with multiple set and as
            // "/a/b.txt" without it.
            if (multiple)
                return paths;
            return paths.empty() ? Json(nullptr) : paths[0];
        };
        // Connected before the dialog is shown, so that no response can come without a handler.
        connect_response(native, std::move(pending));
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    }

    // A missing or unknown kind is shown as information.
    GtkMessageType message_type(const Json& args)
    {
        auto kind = arg_opt_text(args, "kind").value_or(std::nullopt).value_or("info");
        if (kind == "warning")
            return GTK_MESSAGE_WARNING;
        if (kind == "error")
            return GTK_MESSAGE_ERROR;
        return GTK_MESSAGE_INFO;
    }

    // Serves both dialog.message and dialog.confirm. With confirm set there is a second button and
    // the answer is true or false; otherwise there is one button and the answer is null.
    void message_dialog(const std::shared_ptr<WindowRef>& win, const Json& args, bool confirm, ReplyFn reply)
    {
        auto message = arg_opt_text(args, "message").value_or(std::nullopt).value_or("");
        // The text goes through "%s" so that a percent sign in it is printed and not read as a
        // format. No stock buttons are requested because the labels come from the caller.
        GtkWidget* dialog
            = gtk_message_dialog_new(win->window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                message_type(args), GTK_BUTTONS_NONE, "%s", message.c_str());
        if (auto title = arg_opt_text(args, "title").value_or(std::nullopt))
            gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
        auto ok = arg_opt_text(args, "okLabel").value_or(std::nullopt).value_or(confirm ? "_Yes" : "_OK");
        if (confirm) {
            auto cancel = arg_opt_text(args, "cancelLabel").value_or(std::nullopt).value_or("_No");
            gtk_dialog_add_button(GTK_DIALOG(dialog), cancel.c_str(), GTK_RESPONSE_CANCEL);
        }
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok.c_str(), GTK_RESPONSE_OK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        auto pending = std::make_unique<Pending>();
        pending->reply = std::move(reply);
        // Closing the dialog from its title bar or with Escape gives a response other than OK, so
        // a confirmation then counts as false.
        pending->answer
            = [confirm](gint response) -> Json { return confirm ? Json(response == GTK_RESPONSE_OK) : Json(nullptr); };
        connect_response(dialog, std::move(pending));
        gtk_widget_show_all(dialog);
    }

    // GDK reports geometry in logical pixels, so it is multiplied by the scale: 1920 by 1080 at
    // scale 2 becomes 3840 by 2160. The model may be unknown, and the name is then null.
    Json monitor_json(GdkMonitor* monitor)
    {
        GdkRectangle geometry {};
        gdk_monitor_get_geometry(monitor, &geometry);
        int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        const char* model = gdk_monitor_get_model(monitor);
        return Json { { "name", model ? Json(model) : Json(nullptr) },
            { "size", { { "width", geometry.width * scale }, { "height", geometry.height * scale } } },
            { "position", { { "x", geometry.x * scale }, { "y", geometry.y * scale } } }, { "scaleFactor", scale } };
    }

    // A window service: runs body on the main thread with the live window, or answers that it is gone.
    Service window_service(std::shared_ptr<WindowRef> win, std::function<Result<Json>(GtkWindow*, const Json&)> body)
    {
        return [win, body](const Json& args, const CallContext&, ReplyFn reply) {
            // Captures copies, because the body may run after the service call has returned.
            on_main([win, body, args, reply] {
                // Checked inside the queued call and not before it, since the window can be
                // destroyed while the call waits.
                if (!win->window)
                    return reply(false, Json("the window is gone"));
                services::reply_result(reply, body(win->window, args));
            });
        };
    }

} // namespace

// Tracks main_window from here on, so the pointer must be valid or null when this is called. The
// services keep the tracked reference alive through their captures.
void register_gtk_services(ServiceTable& table, AppContext&, GtkWindow* main_window)
{
    auto win = track(main_window);

    table.add("dialog.open", [win](const Json& args, const CallContext&, ReplyFn reply) {
        on_main([win, args, reply] { open_dialog(win, args, reply); });
    });
    table.add("dialog.message", [win](const Json& args, const CallContext&, ReplyFn reply) {
        on_main([win, args, reply] { message_dialog(win, args, false, reply); });
    });
    table.add("dialog.confirm", [win](const Json& args, const CallContext&, ReplyFn reply) {
        on_main([win, args, reply] { message_dialog(win, args, true, reply); });
    });

    table.add("window.innerSize", window_service(win, [](GtkWindow* w, const Json&) -> Result<Json> {
        // GTK works in logical pixels: a window of 800 by 600 at scale 2 is reported as 1600 by
        // 1200.
        int width = 0, height = 0, scale = scale_of(w);
        gtk_window_get_size(w, &width, &height);
        return Json { { "width", width * scale }, { "height", height * scale } };
    }));
    table.add("window.outerPosition", window_service(win, [](GtkWindow* w, const Json&) -> Result<Json> {
        int x = 0, y = 0, scale = scale_of(w);
        gtk_window_get_position(w, &x, &y);
        return Json { { "x", x * scale }, { "y", y * scale } };
    }));
    table.add("window.scaleFactor",
        window_service(win, [](GtkWindow* w, const Json&) -> Result<Json> { return Json(scale_of(w)); }));
    table.add("window.setSize", window_service(win, [](GtkWindow* w, const Json& args) -> Result<Json> {
        double width = number(args, "width"), height = number(args, "height");
        // Missing or non-numeric sizes read as 0 from number() and are refused here as well.
        if (width < 1 || height < 1)
            return make_error("window.setSize: width and height must be positive");
        // Physical input is divided by the scale, so 1600 at scale 2 asks GTK for 800; logical
        // input passes unchanged.
        double div = is_physical(args) ? scale_of(w) : 1;
        // gtk_window_resize needs positive sizes, and a small physical one can round to zero: 1 at
        // scale 3 gives 0.33, then 0, and is raised to 1.
        gtk_window_resize(w, std::max(1, static_cast<int>(std::lround(width / div))),
            std::max(1, static_cast<int>(std::lround(height / div))));
        return Json(nullptr);
    }));
    table.add("window.setPosition", window_service(win, [](GtkWindow* w, const Json& args) -> Result<Json> {
        // Unlike sizes, coordinates may be zero or negative, so there is no range check; a missing
        // x or y counts as 0.
        double div = is_physical(args) ? scale_of(w) : 1;
        gtk_window_move(w, static_cast<int>(std::lround(number(args, "x") / div)),
            static_cast<int>(std::lround(number(args, "y") / div)));
        return Json(nullptr);
    }));
    // The native menu bar is drawn by GTK: it follows the interface's theme through GTK's own preference.
    table.add("window.setDarkTheme", window_service(win, [](GtkWindow*, const Json& args) -> Result<Json> {
        // The setting belongs to the whole process, so it reaches the dialogs as well as the menu
        // bar.
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
            arg_flag(args, "dark") ? TRUE : FALSE, nullptr);
        return Json(nullptr);
    }));
    table.add("window.currentMonitor", window_service(win, [](GtkWindow* w, const Json&) -> Result<Json> {
        GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w));
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
        // An unrealized window has no GdkWindow, so the primary monitor stands in. A display may
        // name no primary one, in which case the first monitor is used, and null is answered if
        // there is none.
        GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                         : gdk_display_get_primary_monitor(display);
        if (!monitor && gdk_display_get_n_monitors(display) > 0)
            monitor = gdk_display_get_monitor(display, 0);
        return monitor ? monitor_json(monitor) : Json(nullptr);
    }));

    table.add("clipboard.writeText", [](const Json& args, const CallContext&, ReplyFn reply) {
        // Checked before queuing, so a bad argument is refused without waiting for the main
        // thread.
        auto text = arg_text(args, "text");
        if (!text)
            return reply(false, Json(text.error()));
        on_main([text = *text, reply] {
            GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
            // The length is passed in bytes, so GTK does not have to look for a terminating zero.
            gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
            // Keeps the text available after the application ends when a clipboard manager runs.
            gtk_clipboard_store(clipboard);
            reply(true, Json(nullptr));
        });
    });
}

// The service keeps a reference to the shell, which therefore has to outlive the table's use.
void register_close_service(ServiceTable& table, Shell& shell)
{
    table.add("window.readyToClose", [&shell](const Json& args, const CallContext& ctx, ReplyFn reply) {
        auto it = args.find("id");
        // Negative numbers, fractions and strings are refused, as none can match the unsigned id
        // that Shell::request_close sent.
        if (it == args.end() || !it->is_number_unsigned())
            return reply(false, Json("window.readyToClose: id must be the close request's number"));
        shell.confirm_close(ctx.window, it->get<std::uint64_t>());
        // Confirms that the message was accepted, not that the window closed: confirm_close
        // ignores an id that is no longer current.
        reply(true, Json(nullptr));
    });
}

} // namespace kestrion::app
