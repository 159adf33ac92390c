// Loaded by WebKit into the app's web process. WebKit keeps what a closed editor or a cleared run
// used (compiled code, style and font caches, the collector's garbage) until the system runs low
// on memory, and WebKitGTK has no public call to let it go sooner. The web process's own
// memory-pressure handler is what lets it go, so the page may ask for that handler to run once it
// has dropped a large part of itself. The handler is looked up by name when the extension loads:
// on a WebKit without it the page gets no such function and keeps working as before.
#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

#include <string>

namespace {

using HandlerSingleton = void* (*)();
// WTF::MemoryPressureHandler::releaseMemory(Critical, Synchronous): both enums are bool-sized.
using ReleaseMemory = void (*)(void*, bool, bool);

HandlerSingleton g_singleton = nullptr;
ReleaseMemory g_release = nullptr;
std::string g_origin;
guint g_idle = 0;

gboolean release_now(gpointer)
{
    g_idle = 0;
    // Critical: code, caches and garbage all go. Synchronous: it is done now, not left to a
    // collector timer that an idle page may never start.
    g_release(g_singleton(), true, true);
    return G_SOURCE_REMOVE;
}

// The page calls this once it has been quiet for a moment; the release runs from the main loop,
// outside the page's script, and calls that come before it make one release.
void release_soon()
{
    if (g_idle == 0)
        g_idle = g_idle_add(release_now, nullptr);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer)
{
    // Only the app's own page gets the function; anything else the view may show does not.
    const char* uri = webkit_frame_get_uri(frame);
    if (!webkit_frame_is_main_frame(frame) || !uri || !g_str_has_prefix(uri, (g_origin + "/").c_str()))
        return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* function = jsc_value_new_function(
        context, "kestrionReleaseMemory", G_CALLBACK(release_soon), nullptr, nullptr, G_TYPE_NONE, 0);
    jsc_context_set_value(context, "kestrionReleaseMemory", function);
    g_object_unref(function);
    g_object_unref(context);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension*, const GVariant* user_data)
{
    if (!user_data || !g_variant_is_of_type(const_cast<GVariant*>(user_data), G_VARIANT_TYPE_STRING))
        return;
    g_origin = g_variant_get_string(const_cast<GVariant*>(user_data), nullptr);
    g_singleton = reinterpret_cast<HandlerSingleton>(dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler9singletonEv"));
    g_release = reinterpret_cast<ReleaseMemory>(
        dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE"));
    if (!g_singleton || !g_release || g_origin.empty())
        return;
    g_signal_connect(
        webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
}
