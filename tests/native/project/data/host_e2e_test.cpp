/*
 * Sends batches of JSON commands to the host with run_host and checks the replies, which are
 * looked up by the id given to call. The first test builds a small flow graph over several runs,
 * so its state has to survive in the project directory between them. The second lists and searches
 * files, exports a CSV and asks for a run database that is absent. A failed command shows up as an
 * error in its own reply while the run still exits with 0.
 */
#include "common/host.hpp"
#include "common/test_env.hpp"

#include <gtest/gtest.h>

using namespace kestrion;
using namespace kestrion::test;

namespace {

Json call(int id, const char* cmd, Json args)
{
    // A braced list made up of pairs that start with a string becomes a JSON object, so the nested
    // braces in the tests turn into argument objects, while a list such as { "2", "x" } becomes an
    // array.
    return Json { { "id", id }, { "cmd", cmd }, { "args", std::move(args) } };
}

} // namespace

TEST(ProjectDataHost, FlowGraphThroughTheDispatcher)
{
    IsolatedEnv env;
    TempDir proj;
    Json p = proj.str();
    auto first = run_host({ call(1, "initial_nodes", { { "projPath", p } }) });
    EXPECT_EQ(first.replies[1]["value"], Json::array());
    // Async commands run concurrently; separate runs keep their order.
    auto root = run_host(
        { call(2, "create_initial_node", { { "projPath", p }, { "nodeId", "1" }, { "nodeName", "Root" } }) });
    ASSERT_EQ(root.exit_code, 0) << root.err;
    EXPECT_EQ(root.replies[2], Json::parse(R"({"id":2,"ok":true,"value":null})"));
    // The reply is the number 2, which later calls pass as fn_id 2 and as node id "2".
    auto fn = run_host({ call(3, "create_functions", { { "projPath", p }, { "fnId", "n2" }, { "fnName", "" } }) });
    EXPECT_EQ(fn.replies[3]["value"], 2);

    // The reads with ids 9 to 11 expect the results of the writes before them, so those writes
    // have to take effect first.
    auto run = run_host({ call(4, "create_nodes", { { "projPath", p }, { "nodeId", "n2" }, { "parentId", "1" } }),
        call(5, "update_fnnodes_by_id", { { "projPath", p }, { "updatedParams", { { "label", "x" } } } }),
        call(6, "update_fnnodes_by_id",
            { { "projPath", p }, { "updatedParams", { { "fn_id", 2 }, { "label", "Login" }, { "status", 1 } } } }),
        call(7, "update_node_parent_ids", { { "projPath", p }, { "parentId", "1" }, { "changeIds", { "2", "x" } } }),
        call(8, "update_node_values",
            { { "projPath", p }, { "updateColumn", "comment" }, { "updateValue", "hi" }, { "nodeId", "2" } }),
        call(9, "initial_nodes", { { "projPath", p } }), call(10, "initial_edges", { { "projPath", p } }),
        call(11, "find_functions", { { "projPath", p }, { "name", "" } }) });
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.replies[4]["value"], 2);
    // An update without fn_id replies null as a successful one does; the message looked for in
    // stderr below tells them apart.
    EXPECT_EQ(run.replies[5]["value"], nullptr);
    EXPECT_EQ(run.replies[6]["value"], nullptr);
    // The "x" in changeIds is not a number. That fails this command alone: ids 8 to 11 still get
    // their replies.
    EXPECT_EQ(run.replies[7]["error"], "invalid digit found in string");
    EXPECT_EQ(run.replies[8]["value"], nullptr);
    auto& nodes = run.replies[9]["value"];
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1]["data"]["label"], "Login");
    // The status was sent as the number 1 and comes back as text.
    EXPECT_EQ(nodes[1]["data"]["status"], "1");
    EXPECT_EQ(nodes[1]["data"]["comment"], "hi");
    EXPECT_EQ(run.replies[10]["value"][1], Json::parse(R"({"id":"1->2","source":"1","target":"2"})"));
    EXPECT_EQ(run.replies[11]["value"].size(), 2u);
    // Diagnostic lines go to stderr; the protocol stream stays pure JSON lines.
    EXPECT_FALSE(std::any_of(run.all.begin(), run.all.end(), [](const Json& j) { return j.is_discarded(); }));
    EXPECT_NE(run.err.find("No id is provided"), std::string::npos) << run.err;
}

TEST(ProjectDataHost, FilesAndRunDatabase)
{
    IsolatedEnv env;
    write_file(env.home() / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    fs::create_directories(env.home() / "Downloads");
    TempDir proj;
    write_file(proj / "tests/login.web.tc.vqmx", "--open-- [[login]]");
    // This file holds the search text and has a matching extension, yet the expected search result
    // lists the login file alone.
    write_file(proj / "tests/snapshots/s.web.tc.vqmx", "login");
    auto run = run_host({
        call(1, "get_file_tree",
            { { "dirPath", proj.str() },
                { "fileTypes", { { "WEB", ".web.tc.vqmx" }, { "TC", ".tc.vqmx" }, { "DIR", "" } } },
                { "expandPreferences", Json::array() }, { "allowAllFiles", false }, { "hideEmptyDir", true },
                { "expandAll", false } }),
        call(2, "search_text_in_files",
            { { "text", "login" }, { "basePath", proj.str() }, { "fileExtensions", { ".tc.vqmx" } },
                { "matchContent", true } }),
        call(3, "save_csv_file", { { "content", "a,b\n" }, { "isSample", true } }),
        call(4, "get_kestrion_session_snapshot", { { "testSessionId", "t" } }),
        call(5, "get_kestrion_session_snapshot", { { "testSessionId", "t" }, { "stepsLimit", -1 } }),
    });
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto& tree = run.replies[1]["value"];
    ASSERT_EQ(tree["links"].size(), 1u);
    // The name ends in .tc.vqmx as well, so WEB shows that the longer suffix is preferred to TC.
    EXPECT_EQ(tree["links"][0]["links"][0]["type"], "WEB");
    EXPECT_EQ(run.replies[2]["value"], Json::array({ proj.str() + "/tests/login.web.tc.vqmx" }));
    EXPECT_EQ(run.replies[3]["value"],
        "CSV exported successfully to \"" + (env.home() / "Downloads/Kestrion_sample_test_cases.csv").string() + "\"");
    EXPECT_EQ(run.replies[4]["error"],
        "Kestrion DB not found at " + (env.home() / ".local/share/kestrion/data/kestrion.db").string());
    // The limit is refused while the arguments are decoded, before the absent database is noticed
    // as it was for id 4.
    EXPECT_EQ(run.replies[5]["ok"], false);
    EXPECT_EQ(run.replies[5]["error"].get<std::string>().rfind("invalid args `stepsLimit`", 0), 0u);
}
