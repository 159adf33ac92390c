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
        const std::vector<std::string> cases = {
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
        for (const auto& text : cases) {
            std::string out = "[";
            json_text::append_string(out, text);
            out += ']';
            EXPECT_EQ(out, dump_json(Json::array({ text }))) << text;
        }
    }

} // namespace
} // namespace kestrion
