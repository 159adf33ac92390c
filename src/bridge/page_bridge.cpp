#include "bridge/page_bridge.hpp"

#include "bridge/asset_server.hpp"
#include "bridge/router.hpp"
#include "support/crypto.hpp"
#include "support/json_text.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kestrion {

namespace {

    // Callback identifiers are embedded in evaluated script, so only plain decimal numbers pass.
    std::optional<std::string> read_callback_id(const Json& value)
    {
        if (value.is_number_unsigned())
            return std::to_string(value.get<std::uint64_t>());
        if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
            return std::to_string(value.get<std::int64_t>());
        if (value.is_string()) {
            auto s = value.get<std::string>();
            if (!s.empty() && s.size() <= 20
                && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
                return s;
        }
        return std::nullopt;
    }

    // A string as an ASCII JSON literal, the bytes the library's ASCII dump gives, written in runs:
    // replies and run output reach megabytes, which the library writes a character at a time.
    std::string ascii_literal(std::string_view text)
    {
        std::string once;
        once.reserve(text.size() + text.size() / 8 + 2);
        json_text::append_string(once, text);
        return json_text::to_ascii(once);
    }

    std::string js_literal(const Json& value)
    {
        // ASCII-only JSON is also a valid script expression.
        if (auto raw = json_text::raw_text(value))
            return json_text::to_ascii(json_text::text_of(*raw));
        if (value.is_string())
            return ascii_literal(value.get_ref<const std::string&>());
        return value.dump(-1, ' ', true, Json::error_handler_t::replace);
    }

    bool contains(std::string_view text, std::string_view part)
    {
        return memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
    }

    std::string scheme_of(std::string_view uri)
    {
        auto colon = uri.find(':');
        if (colon == std::string_view::npos)
            return {};
        std::string scheme(uri.substr(0, colon));
        std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
        return scheme;
    }

} // namespace

std::string make_run_key() { return crypto::base64url_nopad(crypto::random_bytes(32)); }

std::string bridge_user_script(std::string_view key, std::string_view window_label)
{
    std::string script = R"JS((function () {
  "use strict";
  if (window.top !== window || location.protocol !== "@SCHEME@:") return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers[@HANDLER@];
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var key = @KEY@;
  var sink = null;
  var pending = [];
  function deliver(name, payloadJson, label) {
    var payload = null;
    try { payload = JSON.parse(payloadJson); } catch (e) { payload = null; }
    if (sink) sink(name, payload, label);
    else pending.push([name, payload, label]);
  }
  Object.defineProperty(window, "__kestrionEvent", { value: deliver });
  Object.defineProperty(window, "__kestrionIpc", { value: Object.freeze({
    windowLabel: @LABEL@,
    postMessage: function (message) {
      var body = Object.assign({}, message);
      body.__key = key;
      post(JSON.stringify(body));
    },
    onEvent: function (fn) {
      sink = fn;
      var queued = pending;
      pending = [];
      queued.forEach(function (e) { fn(e[0], e[1], e[2]); });
    }
  }) });
})();
)JS";
    auto replace = [&](std::string_view marker, const std::string& value) {
        auto pos = script.find(marker);
        script.replace(pos, marker.size(), value);
    };
    replace("@SCHEME@", std::string(kAppScheme));
    replace("@HANDLER@", js_literal(Json(std::string(kMessageHandlerName))));
    replace("@KEY@", js_literal(Json(std::string(key))));
    replace("@LABEL@", js_literal(Json(std::string(window_label))));
    return script;
}

Result<PageMessage> read_page_message(std::string_view text, std::string_view key)
{
    // Cut one level below the router's limit so that it still refuses what nests too deep,
    // with the reason, through the page's error callback.
    auto json = parse_json_cut(text, kMaxMessageDepth + 2);
    if (json.is_discarded() || !json.is_object())
        return make_error("message is not a JSON object");
    auto key_it = json.find("__key");
    if (key_it == json.end() || !key_it->is_string() || !crypto::equal_constant_time(key_it->get<std::string>(), key))
        return make_error("message without the page key");
    auto cmd_it = json.find("cmd");
    if (cmd_it == json.end() || !cmd_it->is_string())
        return make_error("message has no command name");
    auto callback = json.contains("callback") ? read_callback_id(json["callback"]) : std::nullopt;
    auto error = json.contains("error") ? read_callback_id(json["error"]) : std::nullopt;
    if (!callback || !error)
        return make_error("message has no callback identifiers");
    PageMessage message { cmd_it->get<std::string>(), *callback, *error, Json::object() };
    // Moved, never copied: the router judges how deep the arguments nest, and a copy of a
    // deep value would recurse before it could.
    for (auto name : { "cmd", "callback", "error", "__key" })
        json.erase(name);
    message.args = std::move(json);
    return message;
}

namespace {

    // A call of a global with one JSON argument is read by the engine's JSON parser, not its
    // script parser: for a large answer this is the cheapest form. As script a "__proto__"
    // member would set the prototype, so that text goes through JSON.parse.
    bool callable_as_is(bool ok, std::string_view text) { return ok && !contains(text, "__proto__"); }

    std::string call_head(const std::string& id) { return "window._" + id + "("; }

    constexpr std::string_view kCallTail = ");";

    // The writers' spare room holds the call around the text: "window._", an identifier of up
    // to 20 digits (read_callback_id), "(" and the tail.
    static_assert(json_text::kWrapRoom >= std::string_view("window._(").size() + 20 + kCallTail.size());

} // namespace

std::string reply_script(const PageMessage& message, bool ok, const Json& value, std::string_view kind)
{
    const auto& id = ok ? message.callback : message.error;
    if (auto raw = json_text::raw_text(value); raw && callable_as_is(ok, json_text::text_of(*raw))) {
        auto head = call_head(id);
        std::string script;
        script.reserve(head.size() + raw->size() + kCallTail.size());
        script.append(head).append(json_text::text_of(*raw)).append(kCallTail);
        return script;
    }
    // Otherwise the callback is looked up first: the page may have dropped it.
    std::string argument;
    if (auto raw = json_text::raw_text(value))
        argument = "JSON.parse(" + ascii_literal(json_text::text_of(*raw)) + ")";
    else
        argument = js_literal(value);
    if (!ok && !kind.empty())
        argument += "," + js_literal(Json(std::string(kind)));
    return "(function(){var f=window[\"_" + id + "\"];if(typeof f===\"function\")f(" + argument + ");})();";
}

std::optional<json_text::Bytes> reply_script_in_place(const PageMessage& message, bool ok, Json& value)
{
    auto raw = json_text::raw_text(value);
    if (!raw || !callable_as_is(ok, json_text::text_of(*raw)))
        return std::nullopt;
    auto script = *json_text::take_raw_text(value);
    // Within the capacity the writer left, the text moves up in place.
    auto head = call_head(message.callback);
    script.insert(script.begin(), head.begin(), head.end());
    script.insert(script.end(), kCallTail.begin(), kCallTail.end());
    return script;
}

std::string event_script(std::string_view event, const Json& payload, std::string_view window_label)
{
    return "(function(){var f=window.__kestrionEvent;if(typeof f===\"function\")f("
        + js_literal(Json(std::string(event))) + "," + ascii_literal(dump_json(payload)) + ","
        + js_literal(Json(std::string(window_label))) + ");})();";
}

bool is_app_uri(std::string_view uri)
{
    std::string prefix = std::string(kAppOrigin) + "/";
    return uri == kAppOrigin || uri.starts_with(prefix);
}

NavigationVerdict judge_navigation(std::string_view uri, bool main_frame, bool user_gesture)
{
    if (is_app_uri(uri))
        return NavigationVerdict::Allow;
    auto scheme = scheme_of(uri);
    // Frames inside our page may hold their own blank or blob documents; they cannot reach the bridge.
    if (!main_frame && (uri == "about:blank" || scheme == "blob" || scheme == "data" || scheme == kLocalFileScheme))
        return NavigationVerdict::Allow;
    if (user_gesture && (scheme == "http" || scheme == "https" || scheme == "mailto"))
        return NavigationVerdict::OpenOutside;
    return NavigationVerdict::Refuse;
}

} // namespace kestrion
