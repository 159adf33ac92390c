/*
 * Turns a finished SchemeResponse into the WebKit response for a custom-scheme request, passing on
 * status, content type, headers and body.
 */
#include "app/scheme_reply.hpp"

#include "app/shell.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string>

namespace kestrion::app {

void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse&& answer)
{
    // The body moves to the heap so that the GBytes can point into it without a copy; its free
    // function deletes the string once the last reference is gone.
    auto* body = new std::string(std::move(answer.body));
    auto size = static_cast<gint64>(body->size());
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    // The stream holds its own reference to the bytes.
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), answer.reason.c_str());
    webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto& [name, value] : answer.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace kestrion::app
