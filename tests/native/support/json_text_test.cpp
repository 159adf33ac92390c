#include "support/json.hpp"
#include "support/json_text.hpp"

#include <gtest/gtest.h>

namespace kestrion {
namespace {

    // The writer must give exactly the bytes the library gives for the same string.
    TEST(JsonText, StringsMatchTheLibrary)
    {
        std::string controls;
        for (char c = 1; c < 0x20; ++c)
            controls += c;
        std::vector<std::string> cases = {
            "",
            "plain",
            "quote \" and backslash \\ and slash /",
            "line\nbreak\rtab\tback\bfeed\f",
            controls,
            std::string("nul\0inside", 10),
            "\x7f delete stays",
            "Grüße, 日本, 🎉",
            "\u2028 separators \u2029",
            "bad \xff byte",
            "cut \xe6\x97",
            "\xc0\x80 overlong",
            "mixed \xe2\x82 then \"quote\"\n",
        };
        // Long text is scanned in blocks: each kind of character at every place of a few blocks,
        // the bytes just either side of the escaped range among them.
        for (std::string_view kind : { "\"", "\\", "\x01", "\x1f", " ", "\x7f", "\xc3\xa9" }) {
            for (std::size_t at = 0; at < 40; ++at) {
                std::string text(40, 'x');
                text.replace(at, 1, kind);
                cases.push_back(text);
            }
        }
        for (const auto& text : cases) {
            std::string out = "[";
            json_text::append_string(out, text);
            out += ']';
            EXPECT_EQ(out, dump_json(Json::array({ text }))) << text;
            // Inside another string: the string's text escaped once more.
            std::string nested = "\"";
            json_text::append_string_nested(nested, text);
            nested += '"';
            EXPECT_EQ(nested, dump_json(Json(dump_json(Json(text))))) << text;
        }
    }

    // Raw text stands in for a value: to_ascii gives what the ASCII dump of that value gives.
    TEST(JsonText, RawTextAsAscii)
    {
        const Json values[] = {
            Json { { "name", "Grüße 日本 🎉 \u2028" }, { "list", { 1, "é", nullptr } }, { "ok", true } },
            Json("\x7f and \u00a0 and \uffff and \U0010ffff"),
            Json::array(),
        };
        for (const auto& v : values) {
            auto raw = json_text::raw(dump_json(v));
            auto* text = json_text::raw_text(raw);
            ASSERT_NE(text, nullptr);
            std::string_view view(reinterpret_cast<const char*>(text->data()), text->size());
            EXPECT_EQ(view, dump_json(v));
            EXPECT_EQ(json_text::to_ascii(view), v.dump(-1, ' ', true)) << dump_json(v);
        }
        EXPECT_EQ(json_text::raw_text(Json("text")), nullptr);
        EXPECT_EQ(json_text::raw_text(Json::binary({ 1, 2 })), nullptr);
    }

} // namespace
} // namespace kestrion
