/*
 * Serves local files to the page through a custom URI scheme without blocking the GUI. on_request
 * copies what it needs from the WebKit request, a GTask worker produces the response, and finish
 * hands it back to WebKit on the thread that started the task. The task owns the query and keeps
 * the request alive in between.
 */
#include "app/local_file_scheme.hpp"

#include "app/scheme_reply.hpp"
#include "services/local_file.hpp"

#include <memory>
#include <optional>
#include <string>

namespace kestrion::app {

namespace {

    using services::LocalFileResponse;

    // Holds copies, so the worker thread never has to touch the WebKit request.
    struct Query {
        std::string uri;
        std::string method;
        std::optional<std::string> range;
    };

    // Runs on a worker thread. The range view points into the query, which the task keeps until it
    // is finalized.
    void serve_in_thread(GTask* task, gpointer, gpointer data, GCancellable*)
    {
        auto* q = static_cast<Query*>(data);
        auto response = std::make_unique<LocalFileResponse>(services::serve_local_file(
            q->uri, q->range ? std::optional<std::string_view>(*q->range) : std::nullopt, q->method));
        g_task_return_pointer(task, response.release(), [](gpointer p) { delete static_cast<LocalFileResponse*>(p); });
    }

    // Takes ownership of the worker's response; without one, the request still has to be finished,
    // here with an error.
    void finish(GObject* source, GAsyncResult* result, gpointer)
    {
        auto* request = WEBKIT_URI_SCHEME_REQUEST(source);
        std::unique_ptr<LocalFileResponse> r(
            static_cast<LocalFileResponse*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
        if (!r) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "local file request failed");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        finish_scheme_request(request, std::move(*r));
    }

    void on_request(WebKitURISchemeRequest* request, gpointer)
    {
        auto query = std::make_unique<Query>();
        query->uri = webkit_uri_scheme_request_get_uri(request);
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        query->method = method ? method : "GET";
        // Headers may be absent; range then stays empty and no range is asked for.
        if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
            if (const char* range = soup_message_headers_get_one(headers, "Range"))
                query->range = range;
        GTask* task = g_task_new(request, nullptr, finish, nullptr);
        g_task_set_task_data(task, query.release(), [](gpointer p) { delete static_cast<Query*>(p); });
        g_task_run_in_thread(task, serve_in_thread);
        // g_task_run_in_thread holds its own reference, so this one can go.
        g_object_unref(task);
    }

} // namespace

void register_local_file_scheme(WebKitWebContext* context)
{
    std::string scheme(services::kLocalFileScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marked secure so that WebKit does not treat these files as insecure content inside the app's
    // page.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace kestrion::app
