#pragma once

// Small page files written the way the interface's page writer lays out function blocks.
#include "common/test_env.hpp"
#include "project/page_function_utils.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace kestrion::test {

namespace pfu = page_function_utils;

// A few step templates in the interface's pattern style, then "function" and "comments".
inline TextMap web_patterns()
{
    return {
        { "click", R"(^Click on \{\{.+\}\}$)" },
        { "type", R"(^Type (\[\[.+\]\]|::.+::) in \{\{.+\}\}$)" },
        { "open_url", R"(^--Open URL-- (\[\[.+\]\]|::.+::)$)" },
        { "function", R"(^__.*__.*(.* )*$)" },
        { "comments", R"(^#.*$)" },
    };
}

// One block: newline, carets and header, a tab before and a blank after each step, an empty
// line, closing carets and newline.
inline std::string block(const std::string& header, const std::vector<std::string>& steps)
{
    std::string text = "\n^^" + header + "\n";
    for (const auto& step : steps)
        text += "\t" + step + " \n";
    return text + "\n^^\n";
}

inline std::vector<std::string> repeat(const std::string& step, std::size_t n)
{
    return std::vector<std::string>(n, step);
}

// The page's metadata and element lines that come before its functions.
inline const std::string page_head = "url: https://shop.test\nelement: button {{Buy}}\n";

inline std::vector<std::string> names_of(const pfu::FunctionMap& map)
{
    std::vector<std::string> names;
    for (const auto& [name, fn] : map)
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

inline pfu::PageFunction fn(std::string name, std::vector<std::string> steps, std::vector<std::string> deps = {})
{
    return pfu::PageFunction { std::move(name), std::move(steps), "/p/page/x.page.vqmx", std::move(deps) };
}

inline pfu::FunctionMap map_of(const std::vector<pfu::PageFunction>& fns)
{
    pfu::FunctionMap map;
    for (const auto& f : fns)
        map.insert_or_assign(f.name, f);
    return map;
}

} // namespace kestrion::test
