// Figures for the command path: argument reading, the body call and the reply for a trivial
// command, an argument error, a large reply (the file tree of a 2,000-file folder), and the
// reading of a large message (a file save as the page sends it).
#include "account/auth_state.hpp"
#include "bridge/assembly.hpp"
#include "bridge/page_bridge.hpp"
#include "common/test_env.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fmt/format.h>
#include <functional>

using namespace kestrion;
using namespace kestrion::test;

namespace {

struct NullSink final : EventSink {
    void emit_all(const std::string&, const Json&) override { }
    bool emit_to(const std::string&, const std::string&, const Json&) override { return true; }
};

// Median of `runs` timed rounds after one warm-up round, in microseconds per call.
double median_us(int runs, int calls, const std::function<void()>& call)
{
    for (int i = 0; i < calls; ++i)
        call();
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            call();
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / calls);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    IsolatedEnv env;
    NullSink sink;
    Assembly core(sink, std::make_shared<const AuthState>(), nullptr);
    auto sync_call = [&](const std::string& cmd, const Json& args) {
        core.dispatcher.dispatch({ cmd, args, "main" }, [](bool, Json) {});
    };

    Json none = Json::object();
    std::printf(
        "reset_ping_values: %.2f us/call\n", median_us(9, 20000, [&] { sync_call("reset_ping_values", none); }));
    Json bad { { "pid", "12" } };
    std::printf(
        "argument error: %.2f us/call\n", median_us(9, 20000, [&] { sync_call("kill_process_with_children", bad); }));

    TempDir d;
    for (int dir = 0; dir < 40; ++dir) {
        fs::create_directories(d / fmt::format("Group{:02}", dir));
        for (int f = 0; f < 50; ++f)
            write_file(d / fmt::format("Group{:02}/Step {:03}.web.tc.vqmx", dir, f), "");
    }
    Json tree { { "dirPath", d.str() }, { "fileTypes", { { "WEB", ".web.tc.vqmx" } } },
        { "expandPreferences", Json::array() }, { "allowAllFiles", false }, { "hideEmptyDir", false },
        { "expandAll", true } };
    std::printf(
        "get_file_tree (2,000 files): %.1f us/call\n", median_us(9, 20, [&] { sync_call("get_file_tree", tree); }));

    // The save of a constants file of 5,000 values, one JSON string inside the message.
    Json groups = Json::object();
    for (int g = 0; g < 10; ++g)
        for (int c = 0; c < 500; ++c)
            groups[fmt::format("Group {}", g)].push_back(
                { { "name", fmt::format("CONSTANT_{}", c) }, { "value", fmt::format("value \"{}\" \u00e9", c) } });
    const std::string key = "bench-key";
    std::string message = Json { { "cmd", "write_file" }, { "path", "/p/global-data/constants/big.const.vqmx" },
        { "contents", groups.dump(2) }, { "callback", "1" }, { "error", "2" },
        { "__key", key } }.dump();
    volatile std::size_t sink_size = 0;
    double ours = median_us(9, 10, [&] { sink_size = read_page_message(message, key)->args.size(); });
    double library
        = median_us(9, 10, [&] { sink_size = Json::parse(message.begin(), message.end(), nullptr, false).size(); });
    std::printf("page message of a %.0f KB file save, read: %.2f ms (the JSON library's parser %.2f ms, ratio %.2f)\n",
        message.size() / 1024.0, ours / 1000, library / 1000, ours / library);
    // The same values as members rather than text: many small objects.
    std::string values = Json {
        { "cmd", "save_constants" }, { "groups", groups }, { "callback", "1" }, { "error", "2" }, { "__key", key }
    }.dump();
    ours = median_us(9, 10, [&] { sink_size = read_page_message(values, key)->args.size(); });
    library = median_us(9, 10, [&] { sink_size = Json::parse(values.begin(), values.end(), nullptr, false).size(); });
    std::printf("page message of 5,000 small objects (%.0f KB), read: %.2f ms (the JSON library's parser %.2f ms, "
                "ratio %.2f)\n",
        values.size() / 1024.0, ours / 1000, library / 1000, ours / library);
    return 0;
}
