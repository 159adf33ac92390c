#pragma once

// The page side of the wire format and the checks on what the page sends, kept free of GTK so
// the rules are tested without a display.
#include "support/expected.hpp"
#include "support/json.hpp"
#include "support/json_text.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kestrion {

// Name of the WebKit script-message channel the user script posts to.
inline constexpr std::string_view kMessageHandlerName = "kestrion";

// One command message from the page: `{cmd, callback, error, ...args}`.
struct PageMessage {
    std::string cmd;
    std::string callback; // decimal identifiers of the page's one-shot callbacks
    std::string error;
    Json args = Json::object();
};

// A fresh random key for one run; the document-start script hands it to the page.
std::string make_run_key();

// The document-start script (main frame only): installs the message entry carrying `key` and
// the event entry `__kestrionEvent`.
std::string bridge_user_script(std::string_view key, std::string_view window_label);

// Reads a posted message; refuses anything without the run's key or with malformed members.
Result<PageMessage> read_page_message(std::string_view text, std::string_view key);

// Script that fires the page's callback for a reply (the value as a JSON literal); a failure's
// kind, when it has one, goes to the error callback as a second argument.
std::string reply_script(const PageMessage& message, bool ok, const Json& value, std::string_view kind = {});

// The same script as reply_script, written in a raw value's own buffer, which it takes (see
// json_text::raw): a reply of megabytes is then not copied once more. Null, the value left as it
// was, when the reply is not such a value or reply_script would not pass its text as it is.
std::optional<json_text::Bytes> reply_script_in_place(const PageMessage& message, bool ok, Json& value);

// Script that hands an event to the page's event entry.
std::string event_script(std::string_view event, const Json& payload, std::string_view window_label);

// True for addresses of the app's own document on the private scheme.
bool is_app_uri(std::string_view uri);

enum class NavigationVerdict { Allow, Refuse, OpenOutside };

// Navigation stays on the private scheme; a user's click on an outside http(s)/mailto link goes
// to the system opener; everything else is refused.
NavigationVerdict judge_navigation(std::string_view uri, bool main_frame, bool user_gesture);

} // namespace kestrion
