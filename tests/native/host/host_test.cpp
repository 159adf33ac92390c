#include "common/host.hpp"
#include "common/test_env.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace kestrion;
using namespace kestrion::test;

TEST(Host, AnswersEveryLineAndExitsAfterStdinCloses)
{
    IsolatedEnv env;
    auto input = std::string("{\"id\":1,\"cmd\":\"reset_ping_values\"}\n")
        + "not json at all\n"
        + "{\"id\":2,\"cmd\":\"Ping\",\"args\":{}}\n"
        + "{\"id\":3,\"cmd\":\"kill_process_with_children\",\"args\":{\"pid\":\"7\"}}\n"
        + "{\"id\":4,\"cmd\":\"get_repo_branches\",\"args\":[1,2]}\n"
        + "{\"id\":5,\"cmd\":\"reset_ping_values\",\"args\":\"ignored\"}\n"
        + "{\"id\":6}\n";
    auto r = run_process({host_binary()}, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::map<std::string, Json> by_id;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        auto j = parse_json(line);
        ASSERT_FALSE(j.is_discarded()) << line;
        by_id[dump_json(j["id"])] = j;
    }
    ASSERT_EQ(by_id.size(), 7u) << r.out;
    EXPECT_EQ(by_id["1"], Json::parse(R"({"id":1,"ok":true,"value":null})"));
    EXPECT_EQ(by_id["null"]["ok"], false);
    EXPECT_EQ(by_id["2"]["error"], "command Ping not found");
    EXPECT_EQ(by_id["3"]["error"].get<std::string>().rfind(
                  "invalid args `pid` for command `kill_process_with_children`: ", 0),
        0u);
    EXPECT_EQ(by_id["4"]["error"], "invalid args `repoPath` for command `get_repo_branches`: command "
                                   "get_repo_branches missing required key repoPath");
    EXPECT_EQ(by_id["5"]["value"], nullptr);
    EXPECT_EQ(by_id["6"]["ok"], false);
}

TEST(Host, AsyncRepliesArriveBeforeExit)
{
    IsolatedEnv env;
    std::vector<Json> msgs;
    for (int i = 0; i < 20; ++i)
        msgs.push_back(Json{{"id", i}, {"cmd", "find_git_repo"}, {"args", Json::object()}});
    auto run = run_host(msgs);
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.replies.size(), 20u);
    for (auto& [id, reply] : run.replies)
        EXPECT_EQ(reply["ok"], false) << id;
}

TEST(Host, CommandsFlagPrintsTheTableInOrder)
{
    auto r = run_process({host_binary(), "--commands"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto table = parse_json(r.out);
    ASSERT_TRUE(table.is_array()) << r.out;
    ASSERT_EQ(table.size(), 60u);
    std::set<std::string> names;
    std::set<std::string> kinds;
    size_t sync = 0;
    for (auto& row : table) {
        ASSERT_EQ(row.size(), 3u) << row.dump();
        names.insert(row["name"].get<std::string>());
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
        (std::set<std::string>{"string", "bool", "u32", "u64", "option<string>", "option<u32>", "vec<string>",
            "option<vec<string>>", "map<string,string>", "map<string,json>", "json", "app_handle", "window"}));
    // Rows keep the order in which the arguments are read.
    auto find = [&](std::string_view name) {
        for (auto& row : table)
            if (row["name"] == name)
                return row;
        return Json();
    };
    EXPECT_EQ(find("save_token")["args"],
        Json::parse(R"([{"name":"token","kind":"json"},{"name":"handle","kind":"app_handle"}])"));
    EXPECT_EQ(find("get_pr_files"), Json::parse(R"({"name":"get_pr_files","mode":"async","args":[
        {"name":"projId","kind":"string"},{"name":"repoPath","kind":"string"},{"name":"pullNumber","kind":"u64"}]})"));
    EXPECT_EQ(find("machine_info")["args"], Json::array());
}
