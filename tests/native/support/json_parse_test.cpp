/*
 * Compares parse_json_levels with the JSON library's own parser, which serves as the reference, so
 * no expected values are written down. Every test hands its texts to expect_as_library, which
 * reads each one both ways with the same level limit and has same() walk the two results. A text
 * that both refuse counts as agreement. The texts come from a fixed table, a set of nested samples
 * cut at several depths, and random edits of valid seeds.
 */
#include "support/json.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>

namespace kestrion {
namespace {

    // The library's own reading is the reference: plain, or through a callback that leaves out
    // the levels past keep.
    Json library_parse(std::string_view text, std::optional<std::size_t> keep)
    {
        // With exceptions off, a malformed text comes back as a discarded value, which same() can
        // compare like any other result.
        if (!keep)
            return Json::parse(text.begin(), text.end(), nullptr, false);
        auto limit = static_cast<int>(*keep);
        Json::parser_callback_t cut = [limit](int depth, Json::parse_event_t event, Json&) {
            // Only opening events can be turned down, and the outermost container opens at depth
            // 0. Scalars always pass here, but go with the container that holds them: [1,[2]] cut
            // at 1 reads as [1].
            bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
            return !opens || depth < limit;
        };
        return Json::parse(text.begin(), text.end(), cut, false);
    }

    // The same type at every place (an unsigned 1 is not a signed 1), the same members in the same
    // order, floats bit for bit.
    testing::AssertionResult same(const Json& a, const Json& b, const std::string& at = "$")
    {
        // This has to come first: the library's == also holds between different number types, and
        // the branches below ask only a for its type.
        if (a.type() != b.type())
            return testing::AssertionFailure() << at << ": " << a.type_name() << " against " << b.type_name();
        if (a.is_number_float()) {
            // By value, -0.0 equals 0.0, so a lost sign would go unnoticed; the bytes tell them
            // apart.
            double x = a.get<double>(), y = b.get<double>();
            if (std::memcmp(&x, &y, sizeof x) != 0)
                return testing::AssertionFailure() << at << ": " << x << " against " << y;
        } else if (a.is_array() || a.is_object()) {
            // The loop below tests only i against its end, so equal sizes are what keep j in
            // range.
            if (a.size() != b.size())
                return testing::AssertionFailure() << at << ": " << a.size() << " items against " << b.size();
            auto i = a.begin();
            auto j = b.begin();
            for (std::size_t n = 0; i != a.end(); ++i, ++j, ++n) {
                std::string here = a.is_object() ? at + "." + i.key() : at + "[" + std::to_string(n) + "]";
                if (a.is_object() && i.key() != j.key())
                    return testing::AssertionFailure() << here << ": member " << j.key() << " in its place";
                // The first difference ends the walk and carries its path, such as $.b[1] for the
                // second item of member b.
                if (auto r = same(*i, *j, here); !r)
                    return r;
            }
        } else if (!a.is_discarded() && a != b) {
            return testing::AssertionFailure() << at << ": " << a.dump() << " against " << b.dump();
        }
        // Two discarded values also end here, their equal types being enough.
        return testing::AssertionSuccess();
    }

    void expect_as_library(std::string_view text, std::optional<std::size_t> keep)
    {
        // A failure in same() names only a place within the value, so the trace adds the text,
        // with unprintable bytes escaped, and the limit.
        SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(std::string(text)) << ", levels "
                                        << (keep ? std::to_string(*keep) : "all"));
        // No limit is passed as the largest size_t, a depth no text can reach.
        Json mine = parse_json_levels(text, keep.value_or(std::size_t(-1)));
        EXPECT_TRUE(same(mine, library_parse(text, keep)));
    }

    // Valid and broken texts stand side by side, many of them in pairs on either side of a limit:
    // 18446744073709551615 is the last unsigned 64-bit integer and the next number no longer fits;
    // \xed\x9f\xbf is the last character before the surrogates and \xed\xa0\x80 falls among them.
    // Texts with a NUL byte give their length, since the literal alone would end there. A literal
    // is split before an "e" that the hex escape would otherwise take in.
    const std::vector<std::string> kCases = {
        // values and types
        "0",
        "-0",
        "1",
        "-1",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "1.5",
        "-0.0",
        "1e2",
        "1E-2",
        "1e+2",
        "2.5e308",
        "1e400",
        "-1e400",
        "1e-400",
        "4.9e-324",
        "123456789012345678901234567890",
        std::string(400, '9'),
        "0.1",
        "true",
        "false",
        "null",
        R"("")",
        R"("a")",
        R"([])",
        R"({})",
        R"([ ])",
        R"({ })",
        " \t\r\n[1,2] \n",
        R"({"a":1,"b":[true,null]})",
        R"({"b":1,"a":2})",
        // numbers the grammar refuses
        "01",
        "-",
        "-a",
        "1.",
        ".5",
        "1e",
        "1e+",
        "+1",
        "0x10",
        "1.5.5",
        "Infinity",
        "NaN",
        "- 1",
        // literals and structure
        "tru",
        "truex",
        "nul",
        "[1,]",
        "[,1]",
        "{\"a\":1,}",
        "{,}",
        "{\"a\"}",
        "{\"a\" 1}",
        "{1:2}",
        "[1 2]",
        "[",
        "]",
        "{",
        "}",
        "",
        "   ",
        "[1]]",
        "[1] x",
        "{\"a\":1}}",
        "[\"a\":1]",
        "{\"a\":1]",
        // strings: escapes, surrogates, control characters, UTF-8
        R"("\"\\\/\b\f\n\r\t")",
        R"("\u0041\u00e9\u4e2D")",
        R"("\u0000")",
        R"("\ud83d\ude00")",
        R"("\ud83d")",
        R"("\ud83dx")",
        R"("\ud83d\u0041")",
        R"("\ude00")",
        R"("\u12")",
        R"("\u12G4")",
        R"("\x")",
        R"("\)",
        "\"tab\there\"",
        "\"nl\nhere\"",
        "\"del \x7f ok\"",
        "\"unterminated",
        "\"Gr\xc3\xbc\xc3\x9f"
        "e \xe6\x97\xa5 \xf0\x9f\x8e\x89\"",
        "\"\xc0\x80\"",
        "\"\xc1\xbf\"",
        "\"\xc2\x80\"",
        "\"\xdf\xbf\"",
        "\"\xe0\x9f\xbf\"",
        "\"\xe0\xa0\x80\"",
        "\"\xed\x9f\xbf\"",
        "\"\xed\xa0\x80\"",
        "\"\xee\x80\x80\"",
        "\"\xef\xbf\xbf\"",
        "\"\xf0\x8f\xbf\xbf\"",
        "\"\xf0\x90\x80\x80\"",
        "\"\xf4\x8f\xbf\xbf\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xf5\x80\x80\x80\"",
        "\"\xff\"",
        "\"\x80\"",
        "\"\xe6\x97\"",
        "\"\xe6\"",
        "\xc3\xa9",
        "[\"a\"]\x80",
        std::string("\"nul\0inside\"", 12),
        std::string("[1]\0", 4),
        // byte order marks
        "\xef\xbb\xbf[1]",
        "\xef\xbb\xbf",
        "\xef\xbb[1]",
        "\xef[1]",
        " \xef\xbb\xbf[1]",
        // members: duplicates keep the first place and the last value
        R"({"a":1,"b":2,"a":3})",
        R"({"a":{"x":1},"a":{"y":2}})",
        // depth
        std::string(600, '[') + std::string(600, ']'),
        "[[[[]]]]",
        "[[[[]]]",
        "[{\"a\":[{\"b\":[]}]}]",
    };

    TEST(JsonParse, ReadsAndRefusesAsTheLibrary)
    {
        for (const auto& text : kCases)
            expect_as_library(text, std::nullopt);
    }

    TEST(JsonParse, LeavesOutDeepLevelsAsTheLibraryCallback)
    {
        // The broken texts have their fault inside or after levels that a small limit leaves out,
        // so skipped parts must still be checked: [[1,]] is refused even at limit 1.
        const std::vector<std::string> nested = {
            R"([1,[2,[3,[4]],5],6])",
            R"({"a":{"b":{"c":{}}},"d":[[]],"e":1})",
            // a member left out takes an earlier one of its name along
            R"({"a":1,"a":{"deep":true},"b":2})",
            R"({"a":{"deep":true},"a":1})",
            R"([[],{},[[]],{"k":{}}])",
            R"({"keep":"\u00e9","x":[{"y":[1,2,{"z":"\ud83d\ude00"}]}]})",
            R"([[1,]])",
            R"([[1 2]])",
            R"({"a":[{"b":"\x"}]})",
            "[[\"\xff\"]]",
            R"([[[]]] [])",
        };
        for (const auto& text : nested)
            for (std::size_t keep : { 0, 1, 2, 3, 4 })
                expect_as_library(text, keep);
    }

    // Edits of valid texts at random places, the same every run: what either reader refuses, or
    // reads differently, shows here.
    TEST(JsonParse, EditedTextsReadAsTheLibrary)
    {
        const std::vector<std::string> seeds = {
            R"({"cmd":"write_file","args":{"path":"/p/a.vqmx","contents":"line \"one\"\n\tline two \u00e9 \ud83d\ude00"},"callback":12,"error":13})",
            R"([0,-1,2.5e-3,18446744073709551615,-9223372036854775808,true,false,null,"",[],{},[[{"a":[1,{"b":null}]}]]])",
            "{\"Gr\xc3\xbc\xc3\x9f"
            "e\":\"\xe6\x97\xa5\xe6\x9c\xac\",\"emoji\":\"\xf0\x9f\x8e\x89\",\"n\":1e10,\"x\":{\"y\":{\"z\":[-0.0]}}}",
        };
        // Structure, digits, letters of the literals, control characters, and bytes that start,
        // continue or break a UTF-8 sequence, so that edits land near the grammar's edges.
        std::string alphabet = "{}[]\":,\\/-+.0123456789eEtrufalsn \t\n\x01\x7f\x80\xbf\xc3\xe6\xed\xf0\xf4\xff";
        // Added on its own because a NUL within the literal would end the string there.
        alphabet += '\0';
        // The standard fixes this generator's output for a given seed, and plain remainders,
        // unlike the library distributions, keep the picks the same on every platform.
        std::mt19937 rng(20261217);
        for (const auto& seed : seeds) {
            for (int round = 0; round < 3000; ++round) {
                std::string text = seed;
                int edits = 1 + static_cast<int>(rng() % 3);
                // An erase can empty the text, and the remainder by its size would then divide by
                // zero.
                for (int e = 0; e < edits && !text.empty(); ++e) {
                    std::size_t at = rng() % text.size();
                    char c = alphabet[rng() % alphabet.size()];
                    switch (rng() % 3) {
                    case 0:
                        text[at] = c;
                        break;
                    case 1:
                        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
                        break;
                    default:
                        // The count may run past the end; erase stops at the last character.
                        text.erase(at, 1 + rng() % 3);
                    }
                }
                for (std::optional<std::size_t> keep :
                    { std::optional<std::size_t>(), std::optional<std::size_t>(1), std::optional<std::size_t>(3) })
                    expect_as_library(text, keep);
                // All three limits have been tried on this text by now. Stopping here keeps one
                // fault from filling the log with thousands of similar reports.
                if (HasFailure())
                    return;
            }
        }
    }

} // namespace
} // namespace kestrion
