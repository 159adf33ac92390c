/*
 * Starts the host program as a child process and talks to it over its standard streams, one JSON
 * message per input line and one JSON reply per output line. Replies are matched to requests by
 * id, not by position. The whole input is handed over at once, so stdin may close while commands
 * are still running, and the host has to answer them all before it exits with 0. The last test
 * instead reads the command table that the host prints for --commands.
 */
#include "common/host.hpp"
#include "common/test_env.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace kestrion;
using namespace kestrion::test;

TEST(Host, AnswersEveryLineAndExitsAfterStdinCloses)
{
    IsolatedEnv env;
    // Six requests and one line that is not JSON. Each must be answered, so seven replies are
    // expected below: ids 1 to 6 and null.
    auto input = std::string("{\"id\":1,\"cmd\":\"reset_ping_values\"}\n") + "not json at all\n"
        + "{\"id\":2,\"cmd\":\"Ping\",\"args\":{}}\n"
        + "{\"id\":3,\"cmd\":\"kill_process_with_children\",\"args\":{\"pid\":\"7\"}}\n"
        + "{\"id\":4,\"cmd\":\"get_repo_branches\",\"args\":[1,2]}\n"
        + "{\"id\":5,\"cmd\":\"reset_ping_values\",\"args\":\"ignored\"}\n" + "{\"id\":6}\n";
    auto r = run_process({ host_binary() }, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::map<std::string, Json> by_id;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        auto j = parse_json(line);
        ASSERT_FALSE(j.is_discarded()) << line;
        // The dumped id is the map key, so the reply to the unreadable line, which has no id to
        // echo, is found under the text null.
        by_id[dump_json(j["id"])] = j;
    }
    ASSERT_EQ(by_id.size(), 7u) << r.out;
    EXPECT_EQ(by_id["1"], Json::parse(R"({"id":1,"ok":true,"value":null})"));
    EXPECT_EQ(by_id["null"]["ok"], false);
    EXPECT_EQ(by_id["2"]["error"], "command Ping not found");
    // rfind with position 0 tests for a prefix; the reason after the colon is left open.
    EXPECT_EQ(by_id["3"]["error"].get<std::string>().rfind(
                  "invalid args `pid` for command `kill_process_with_children`: ", 0),
        0u);
    // Args given as an array have no named keys, so this reads as a missing repoPath and not as a
    // wrong type.
    EXPECT_EQ(by_id["4"]["error"],
        "invalid args `repoPath` for command `get_repo_branches`: command "
        "get_repo_branches missing required key repoPath");
    EXPECT_EQ(by_id["5"]["value"], nullptr);
    EXPECT_EQ(by_id["6"]["ok"], false);
}

TEST(Host, AsyncRepliesArriveBeforeExit)
{
    IsolatedEnv env;
    std::vector<Json> msgs;
    // The empty args make each call fail, which is enough here: a failure still has to be written
    // before the exit.
    for (int i = 0; i < 20; ++i)
        msgs.push_back(Json { { "id", i }, { "cmd", "find_git_repo" }, { "args", Json::object() } });
    auto run = run_host(msgs);
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.replies.size(), 20u);
    for (auto& [id, reply] : run.replies)
        EXPECT_EQ(reply["ok"], false) << id;
}

namespace {

std::string nested(std::size_t depth, const std::string& inner = "")
{
    // Depth counts the arrays, so nested(2) gives [[]].
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

} // namespace

TEST(Host, RefusesArgumentsNestedTooDeepWithAReason)
{
    IsolatedEnv env;
    // The args value itself is level one. With an object around it, nested(255) makes 256 levels
    // and passes, while nested(256) makes 257 and is refused.
    const std::string args_refused = "message refused: its arguments nest deeper than 256 levels";
    struct Case {
        const char* name;
        std::string line;
        // The id expected in the reply. It must be found even when the deep args come before it,
        // and it is null when the id itself is refused.
        Json id;
        std::string error;
    } cases[] = {
        { "sync command", R"({"id":1,"cmd":"reset_ping_values","args":{"x":)" + nested(100000) + "}}", 1,
            args_refused },
        { "async command", R"({"id":2,"cmd":"ping","args":{"allowRetry":)" + nested(100000) + "}}", 2, args_refused },
        { "unknown name", R"({"id":3,"cmd":"no_such_command","args":{"x":)" + nested(100000) + "}}", 3, args_refused },
        { "shell service", R"({"id":4,"cmd":"shell|path.join","args":{"paths":)" + nested(100000) + "}}", 4,
            args_refused },
        { "token its body would dump", R"({"id":5,"cmd":"save_token","args":{"token":)" + nested(60000) + "}}", 5,
            args_refused },
        { "arguments themselves", R"({"id":6,"cmd":"reset_ping_values","args":)" + nested(100000) + "}", 6,
            args_refused },
        { "one level past the limit", R"({"id":7,"cmd":"reset_ping_values","args":{"x":)" + nested(256) + "}}", 7,
            args_refused },
        { "arguments before the other members", R"({"args":{"x":)" + nested(100000) + R"(,"y":1},"id":8,"cmd":"ping"})",
            8, args_refused },
        { "echoed id", R"({"id":)" + nested(100000) + R"(,"cmd":"reset_ping_values"})", nullptr,
            "message refused: its id nests deeper than 256 levels" },
    };
    std::string input;
    for (auto& c : cases)
        input += c.line + "\n";
    // The limit itself still passes, and so does a deep member that is not passed on.
    input += R"({"id":100,"cmd":"reset_ping_values","args":{"x":)" + nested(255) + "}}\n";
    input += R"({"other":)" + nested(100000) + R"(,"id":101,"cmd":"reset_ping_values"})" + "\n";
    auto r = run_process({ host_binary() }, input);
    // Input this deep can exhaust the stack of a recursive parser or printer, so a normal exit
    // matters as much as the replies. Failure messages are cut to 2000 characters because the
    // output may be huge.
    ASSERT_EQ(r.exit_code, 0) << r.err.substr(0, 2000);
    std::vector<Json> replies;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line))
        replies.push_back(parse_json(line));
    ASSERT_EQ(replies.size(), std::size(cases) + 2) << r.out.substr(0, 2000);
    // Searches by id, since sync and async commands need not answer in input order.
    auto reply_for = [&](const Json& id) {
        return std::find_if(replies.begin(), replies.end(), [&](const Json& j) { return j["id"] == id; });
    };
    for (auto& c : cases) {
        auto it = reply_for(c.id);
        ASSERT_NE(it, replies.end()) << c.name;
        EXPECT_EQ((*it)["ok"], false) << c.name;
        EXPECT_EQ((*it)["error"], c.error) << c.name;
    }
    for (int id : { 100, 101 }) {
        auto answered = reply_for(id);
        ASSERT_NE(answered, replies.end()) << id;
        EXPECT_EQ((*answered)["ok"], true) << dump_json(*answered);
    }
}

TEST(Host, CommandsFlagPrintsTheTableInOrder)
{
    auto r = run_process({ host_binary(), "--commands" });
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto table = parse_json(r.out);
    ASSERT_TRUE(table.is_array()) << r.out;
    // A new command changes this count, the count of distinct names below and, if it is sync, the
    // 27.
    ASSERT_EQ(table.size(), 60u);
    std::set<std::string> names;
    std::set<std::string> kinds;
    size_t sync = 0;
    for (auto& row : table) {
        ASSERT_EQ(row.size(), 3u) << row.dump();
        names.insert(row["name"].get<std::string>());
        // Adds 1 for a sync row and 0 otherwise; 27 of 60 leaves 33 async.
        sync += row["mode"] == "sync";
        EXPECT_TRUE(row["mode"] == "sync" || row["mode"] == "async") << row.dump();
        for (auto& arg : row["args"]) {
            ASSERT_EQ(arg.size(), 2u) << arg.dump();
            kinds.insert(arg["kind"].get<std::string>());
        }
    }
    EXPECT_EQ(names.size(), 60u);
    EXPECT_EQ(sync, 27u);
    // Every kind of the readers appears somewhere, spelled as the README gives them.
    EXPECT_EQ(kinds,
        (std::set<std::string> { "string", "bool", "u32", "u64", "option<string>", "option<u32>", "vec<string>",
            "option<vec<string>>", "map<string,string>", "map<string,json>", "json", "app_handle", "window" }));
    // Rows keep the order in which the arguments are read.
    auto find = [&](std::string_view name) {
        for (auto& row : table)
            if (row["name"] == name)
                return row;
        // An unknown name gives null, so the comparisons below fail instead of stopping the test.
        return Json();
    };
    EXPECT_EQ(find("save_token")["args"],
        Json::parse(R"([{"name":"token","kind":"json"},{"name":"handle","kind":"app_handle"}])"));
    EXPECT_EQ(find("get_pr_files"), Json::parse(R"({"name":"get_pr_files","mode":"async","args":[
        {"name":"projId","kind":"string"},{"name":"repoPath","kind":"string"},{"name":"pullNumber","kind":"u64"}]})"));
    EXPECT_EQ(find("machine_info")["args"], Json::array());
}
