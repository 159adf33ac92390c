/*
 * Follows a page call through the bridge: posted text is read into a command, two reply ids and
 * arguments, the router answers, and the answer becomes a script that fires one of the two
 * callbacks. A message counts only when it carries the run's key, and its ids end up inside script
 * text, so much is tested about what the reader refuses. Reply scripts are compared by their text,
 * since the page runs them as they are. Navigation verdicts and the script handed to the page are
 * checked as well.
 */
#include "account/auth_state.hpp"
#include "bridge/assembly.hpp"
#include "bridge/page_bridge.hpp"
#include "common/test_env.hpp"
#include "project/fileutils.hpp"
#include "support/json_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <future>

using namespace kestrion;

namespace {
const std::string kKey = "k3y-for-this-run";

std::string message(Json body) { return dump_json(body); }
} // namespace

TEST(PageMessage, ReadsCommandIdsAndArguments)
{
    // Ids may come as a number or as text and are kept as text either way. The command, the ids
    // and the key are taken out, so only projPath is left as an argument.
    auto m = read_page_message(message({ { "projPath", "/p" }, { "cmd", "get_file_tree" }, { "callback", 123 },
                                   { "error", "456" }, { "__key", kKey } }),
        kKey);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->cmd, "get_file_tree");
    EXPECT_EQ(m->callback, "123");
    EXPECT_EQ(m->error, "456");
    EXPECT_EQ(m->args, Json({ { "projPath", "/p" } }));
}

TEST(PageMessage, RefusesWhatTheOwnPageWouldNotSend)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // The cases with a key problem are complete otherwise, so the key alone causes the refusal:
    // one differs in the case of its last letter, one is only a prefix. Ids must be plain whole
    // numbers because they are pasted into the reply script, where a quote would end the name and
    // start new code.
    const Case cases[] = {
        { "not JSON", "{" },
        { "not an object", "[1]" },
        { "no key", message({ { "cmd", "x" }, { "callback", 1 }, { "error", 2 } }) },
        { "wrong key",
            message({ { "cmd", "x" }, { "callback", 1 }, { "error", 2 }, { "__key", "k3y-for-this-ruN" } }) },
        { "key prefix", message({ { "cmd", "x" }, { "callback", 1 }, { "error", 2 }, { "__key", "k3y" } }) },
        { "key not text", message({ { "cmd", "x" }, { "callback", 1 }, { "error", 2 }, { "__key", 5 } }) },
        { "no cmd", message({ { "callback", 1 }, { "error", 2 }, { "__key", kKey } }) },
        { "cmd not text", message({ { "cmd", 3 }, { "callback", 1 }, { "error", 2 }, { "__key", kKey } }) },
        { "no error id", message({ { "cmd", "x" }, { "callback", 1 }, { "__key", kKey } }) },
        { "script in id",
            message({ { "cmd", "x" }, { "callback", "1\"];alert(1);//" }, { "error", 2 }, { "__key", kKey } }) },
        { "negative id", message({ { "cmd", "x" }, { "callback", -1 }, { "error", 2 }, { "__key", kKey } }) },
        { "fractional id", message({ { "cmd", "x" }, { "callback", 1.5 }, { "error", 2 }, { "__key", kKey } }) },
    };
    for (auto& c : cases)
        EXPECT_FALSE(read_page_message(c.text, kKey)) << c.name;
}

TEST(PageMessage, ReplyFiresTheMatchingCallbackWithAJsonLiteral)
{
    // The two ids differ, so the name in the script shows which callback was chosen: _11 for
    // success, _22 for failure.
    PageMessage m { "x", "11", "22", Json::object() };
    auto ok = reply_script(m, true, Json("a\u2028b</script>\xc3\xa9"));
    EXPECT_NE(ok.find("window[\"_11\"]"), std::string::npos);
    EXPECT_NE(ok.find("\\u2028"), std::string::npos);
    EXPECT_NE(ok.find("\\u00e9"), std::string::npos);
    auto err = reply_script(m, false, Json("command x not found"));
    EXPECT_NE(err.find("window[\"_22\"]"), std::string::npos);
    EXPECT_NE(err.find("(\"command x not found\")"), std::string::npos);
    EXPECT_NE(reply_script(m, true, Json(nullptr)).find("f(null)"), std::string::npos);
    // A failure's kind goes as a second argument; a failure without one, and a success, have none.
    EXPECT_NE(reply_script(m, false, Json("busy (os error 16)"), "busy").find("f(\"busy (os error 16)\",\"busy\")"),
        std::string::npos);
    EXPECT_NE(reply_script(m, false, Json("x"), "").find("f(\"x\")"), std::string::npos);
    EXPECT_NE(reply_script(m, true, Json("x"), "busy").find("f(\"x\")"), std::string::npos);
    // A value already written as JSON text is the one argument of a call of the callback, as it
    // is; one with a "__proto__" anywhere in it, or a failure, goes as an ASCII string literal
    // for JSON.parse.
    Json tree { { "name", "é\u2028\"" }, { "links", Json::array() } };
    EXPECT_EQ(reply_script(m, true, json_text::raw(dump_json(tree))), "window._11(" + dump_json(tree) + ");");
    // In a script, an object literal with a "__proto__" member sets the prototype, while
    // JSON.parse makes an ordinary member of it; that is why such text takes the other way.
    for (auto [ok, named] : { std::pair { true, "__proto__" }, std::pair { false, "x" } }) {
        Json value { { "name", named }, { "links", Json::array() } };
        auto raw = reply_script(m, ok, json_text::raw(dump_json(value)));
        EXPECT_NE(raw.find(ok ? "window[\"_11\"]" : "window[\"_22\"]"), std::string::npos) << raw;
        const std::string head = "f(JSON.parse(", tail = "));})();";
        auto at = raw.find(head);
        ASSERT_NE(at, std::string::npos) << raw;
        ASSERT_TRUE(raw.ends_with(tail)) << raw;
        // What lies between the fixed head and the fixed tail is the string literal alone.
        auto literal = raw.substr(at + head.size(), raw.size() - at - head.size() - tail.size());
        // The unsigned parameter is needed: as signed char, bytes from 0x80 up would be negative
        // and pass the comparison.
        EXPECT_TRUE(std::all_of(literal.begin(), literal.end(), [](unsigned char c) { return c < 0x7F; })) << literal;
        // Parsed twice: the first pass undoes the string literal and gives the JSON text, the
        // second gives the value.
        EXPECT_EQ(parse_json(parse_json(literal).get<std::string>()), value);
    }
}

// In its own buffer the reply is the same script; what goes through JSON.parse, or is no raw
// text at all, is left whole for reply_script.
TEST(PageMessage, ReplyInPlaceIsTheSameScriptInTheValuesBuffer)
{
    PageMessage m { "x", "11", "22", Json::object() };
    struct Case {
        bool ok;
        Json value;
        bool in_place;
    };
    const Case cases[] = {
        { true, json_text::raw(R"({"name":"é\u2028","links":[]})"), true },
        { true, json_text::raw(R"({"name":"__proto__"})"), false },
        { false, json_text::raw(R"({"name":"x"})"), false },
        { true, Json { { "name", "x" } }, false },
    };
    for (const auto& c : cases) {
        // Taken before the call in place, which may use up the value it is given; the case itself
        // stays whole because a copy is handed over.
        auto expected = reply_script(m, c.ok, c.value);
        Json value = c.value;
        auto script = reply_script_in_place(m, c.ok, value);
        ASSERT_EQ(script.has_value(), c.in_place) << expected;
        if (script)
            EXPECT_EQ(std::string(script->begin(), script->end()), expected);
        else
            EXPECT_EQ(reply_script(m, c.ok, value), expected);
    }
    // A tree's text keeps its buffer on the way: megabytes are not copied to be wrapped.
    fileutils::FileNode tree { "p", "/p", "/p", { fileutils::FileNode { "a", "/p/a", "/p/a", {}, "WEB", false } },
        "DIR", true };
    auto text = tree.json_text();
    // Remembered before the text is moved. The address can be the same at the end only if each
    // move hands over the heap buffer and the added head and tail fit without the buffer growing.
    const auto* buffer = text.data();
    Json value = json_text::raw(std::move(text));
    auto script = reply_script_in_place(m, true, value);
    ASSERT_TRUE(script);
    EXPECT_EQ(script->data(), buffer);
    EXPECT_EQ(std::string(script->begin(), script->end()), "window._11(" + dump_json(tree.to_json()) + ");");
}

// Strings and event payloads go as the very bytes of the library's ASCII dump, raw text as the
// library's dump.
TEST(PageMessage, ScriptLiteralsAreTheLibrarysAsciiDump)
{
    PageMessage m { "x", "1", "2", Json::object() };
    const std::string head = "(function(){var f=window[\"_1\"];if(typeof f===\"function\")f(", tail = ");})();";
    // The third argument asks for ASCII output; the replace handler puts U+FFFD for broken UTF-8,
    // where the default would throw.
    auto ascii = [](const Json& v) { return v.dump(-1, ' ', true, Json::error_handler_t::replace); };
    std::string controls;
    for (char c = 1; c < 0x20; ++c)
        controls += c;
    for (const std::string& text : { std::string(), std::string("plain"), std::string("\"q\" \\ / \x7f"), controls,
             std::string("Grüße 日本 🎉 \u2028\u2029 \uffff"), std::string("bad \xff and cut \xe6\x97"),
             std::string(100, '"') + std::string(100, 'x') + "\xc3\xa9" }) {
        EXPECT_EQ(reply_script(m, true, Json(text)), head + ascii(Json(text)) + tail) << text;
        auto tree = Json { { "name", text }, { "n", 1 } };
        EXPECT_EQ(reply_script(m, true, json_text::raw(dump_json(tree))), "window._1(" + dump_json(tree) + ");")
            << text;
        // The payload is dumped twice: first to JSON text, then that text to a string literal,
        // which the page has to parse again.
        auto event = event_script("e", Json::array({ text }), "main");
        EXPECT_NE(event.find("\"e\"," + ascii(Json(dump_json(Json::array({ text })))) + ",\"main\""), std::string::npos)
            << event;
    }
}

TEST(PageMessage, EventScriptPassesPayloadAsJsonText)
{
    auto s = event_script("download-progress", Json({ { "percentage", 40 }, { "id", "a\"b" } }), "main");
    EXPECT_NE(s.find("__kestrionEvent"), std::string::npos);
    // The quote in a"b is escaped once in the payload's text, giving a\"b, and again in the
    // literal around it, giving a\\\"b.
    EXPECT_NE(s.find(R"("download-progress","{\"percentage\":40,\"id\":\"a\\\"b\"}","main")"), std::string::npos) << s;
}

TEST(PageMessage, UserScriptCarriesKeyAndGuards)
{
    auto key = make_run_key();
    EXPECT_EQ(key.size(), 43u);
    EXPECT_NE(key, make_run_key());
    auto script = bridge_user_script(key, "main");
    EXPECT_NE(script.find("\"" + key + "\""), std::string::npos);
    EXPECT_NE(script.find("window.top !== window"), std::string::npos);
    EXPECT_NE(script.find("location.protocol !== \"kestrion:\""), std::string::npos);
    // This holds only as long as the key itself has no such character either, since the key is
    // part of the script.
    EXPECT_EQ(script.find('@'), std::string::npos); // every marker was filled
}

TEST(Navigation, StaysOnThePrivateScheme)
{
    struct Case {
        const char* uri;
        bool main_frame;
        bool gesture;
        NavigationVerdict verdict;
    };
    using V = NavigationVerdict;
    // Host names are compared whole, so localhost.evil is another host. In the main frame, a web
    // or mail address goes outside only after a user gesture, and the scheme's case does not
    // matter. A sub-frame may hold about:blank or a blob, but no web page.
    const Case cases[] = {
        { "kestrion://localhost/index.html", true, false, V::Allow },
        { "kestrion://localhost", true, false, V::Allow },
        { "kestrion://localhost.evil/index.html", true, false, V::Refuse },
        { "kestrion://other/index.html", true, false, V::Refuse },
        { "https://example.test/docs", true, true, V::OpenOutside },
        { "HTTP://example.test/", true, true, V::OpenOutside },
        { "mailto:support@example.test", true, true, V::OpenOutside },
        { "https://example.test/docs", true, false, V::Refuse },
        { "file:///etc/passwd", true, true, V::Refuse },
        { "javascript:alert(1)", true, true, V::Refuse },
        { "ftp://example.test/", true, true, V::Refuse },
        { "about:blank", true, false, V::Refuse },
        { "about:blank", false, false, V::Allow },
        { "blob:kestrion://localhost/1234", false, false, V::Allow },
        { "https://example.test/", false, false, V::Refuse },
    };
    for (auto& c : cases)
        EXPECT_EQ(judge_navigation(c.uri, c.main_frame, c.gesture), c.verdict) << c.uri;
}

namespace {

struct NullSink final : EventSink {
    void emit_all(const std::string&, const Json&) override { }
    bool emit_to(const std::string&, const std::string&, const Json&) override { return true; }
};

// A depth of 3 gives [[[]]], so the depth is the number of arrays within each other.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

} // namespace

// The window's path: the posted text is read, then routed; deep arguments are answered with
// the reason through the page's error callback like any other refusal.
TEST(PageMessage, RouterRefusesArgumentsNestedTooDeep)
{
    // Declared first, so the isolated settings are in place before the assembly is built and last
    // until after it is gone.
    kestrion::test::IsolatedEnv env;
    NullSink sink;
    Assembly core(sink, build_auth_state(), nullptr);
    // Ends in a comma: each case adds one member and the closing brace.
    auto head = [](const std::string& cmd) {
        return R"({"__key":")" + kKey + R"(","cmd":")" + cmd + R"(","callback":1,"error":2,)";
    };
    struct Case {
        const char* name;
        // With nested(256) the object of arguments is a level too, which makes 257. The unknown
        // name gets the same refusal as the known ones, so depth is judged before the name is
        // looked up.
        std::string text;
    } cases[] = {
        { "sync command", head("reset_ping_values") + R"("x":)" + nested(100000) + "}" },
        { "async command", head("ping") + R"("allowRetry":)" + nested(100000) + "}" },
        { "unknown name", head("no_such_command") + R"("x":)" + nested(100000) + "}" },
        { "shell service", head("shell|path.join") + R"("paths":)" + nested(100000) + "}" },
        { "one level past the limit", head("reset_ping_values") + R"("x":)" + nested(256) + "}" },
        { "deep member before the others",
            R"({"x":)" + nested(100000) + R"(,"__key":")" + kKey + R"(","cmd":"ping","callback":1,"error":2})" },
    };
    for (auto& c : cases) {
        auto m = read_page_message(c.text, kKey);
        // Reading must succeed even at 100000 levels: the page gets an answer only if its error id
        // is known, and the refusal is the router's task.
        ASSERT_TRUE(m) << c.name << ": " << m.error();
        std::promise<std::pair<bool, Json>> answered;
        auto f = answered.get_future();
        core.router.route(m->cmd, std::move(m->args), "main", [&answered](bool ok, Json value) {
            answered.set_value({ ok, std::move(value) });
        });
        // The reply may come from another thread, so the wait is bounded; a lost reply fails the
        // test instead of hanging it.
        ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.name;
        auto [ok, value] = f.get();
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(value, "message refused: its arguments nest deeper than 256 levels") << c.name;
    }
    // Called while the sink and the environment still exist, since both outlive the assembly.
    core.app.shutdown();
}
