/*
 * Exercises the SQLite store behind a project's flow graph: functions in function_nodes, and steps
 * in test_step_nodes that refer to a function by its node_id and to a parent step by row id.
 * Project sets up an initialized database in its own folder, and tests arrange rows through raw
 * SQL or through the tested calls. These calls take the folder path, so state passes between them
 * through the database file. Changing calls return a result with an error text, while the graph
 * and search reads answer a failure with an empty array.
 */
#include "common/test_env.hpp"
#include "project/node_function_utils.hpp"
#include "project/nodes_db.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

using namespace kestrion;
using namespace kestrion::test;
namespace nf = kestrion::node_function_utils;

namespace {

// A project folder with its database and raw SQL access for arranging and checking rows.
class Project {
public:
    // ASSERT returns from the function and so cannot be used in a constructor; a failed setup is
    // recorded and the test goes on.
    Project() { EXPECT_TRUE(nf::initialize_db(path())); }
    std::string path() const { return m_dir.str(); }

    void exec(const std::string& sql)
    {
        // A fresh connection for each call sees only what other connections have committed.
        auto db = nodes_db::open_db(path());
        ASSERT_TRUE(db) << db.error();
        auto r = db->exec(sql.c_str());
        ASSERT_TRUE(r) << r.error() << " in " << sql;
    }
    // First column of every row, as text ("NULL" for null).
    std::vector<std::string> column(const std::string& sql)
    {
        std::vector<std::string> out;
        auto db = nodes_db::open_db(path());
        auto st = db->prepare(sql);
        EXPECT_TRUE(st) << st.error();
        if (!st)
            return out;
        // step() yields true for a row and false after the last one; a failed step ends the loop
        // as well.
        while (auto more = st->step()) {
            if (!*more)
                break;
            out.push_back(st->column_type(0) == sqlite::ColumnType::Null ? "NULL" : st->column_text(0));
        }
        return out;
    }
    std::string one(const std::string& sql)
    {
        auto c = column(sql);
        // This marker means that no row was found, which stays apart from NULL and from empty
        // text.
        return c.empty() ? "<none>" : c.front();
    }

private:
    TempDir m_dir;
};

std::vector<std::string> labels(const Json& rows)
{
    std::vector<std::string> out;
    for (auto& r : rows)
        out.push_back(r["label"].get<std::string>());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(NodesDb, DatabasePathKeepsDotSlash)
{
    struct Case {
        std::string proj, expected;
    } cases[]
        = { { "", "./database.db" }, { "/p/proj", "/p/proj/./database.db" }, { "/p/proj/", "/p/proj/./database.db" } };
    // A slash is added only when the folder does not end in one, and an empty folder means the
    // current directory.
    for (auto& c : cases)
        EXPECT_EQ(nodes_db::get_db_path(c.proj), c.expected) << c.proj;
}

TEST(NodesDb, InitializeTwiceKeepsRowsAndMissingFolderFails)
{
    Project p;
    ASSERT_TRUE(nf::create_functions(p.path(), "a", "A"));
    ASSERT_TRUE(nf::initialize_db(p.path()));
    EXPECT_EQ(p.one("SELECT count(*) FROM function_nodes"), "1");

    TempDir d;
    auto missing = (d / "nope").string();
    auto r = nf::initialize_db(missing);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "unable to open database file");
    // SQLite creates a missing file but not a missing folder, and the refused call must not create
    // it either.
    EXPECT_FALSE(fs::exists(missing));
}

TEST(NodesDb, UriLookingFolderIsAPlainPath)
{
    TempDir d;
    auto cwd = fs::current_path();
    // The path has to begin with file: to look like a URI, so the test uses a relative name from
    // inside the temp folder.
    fs::current_path(d.path());
    fs::create_directory("file:proj");
    auto r = nf::initialize_db("file:proj");
    // As a URI this would ask for an in-memory database. As a plain path it names a folder that
    // does not exist, so the read gives an empty array.
    auto nodes = nf::initial_nodes("file:proj?mode=memory");
    // Restored before the first ASSERT, which may return early and leave later tests in the wrong
    // directory.
    fs::current_path(cwd);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(fs::exists(d / "file:proj/database.db"));
    EXPECT_EQ(nodes, Json::array());
    EXPECT_FALSE(fs::exists(d / "proj"));
}

TEST(FlowGraph, CreateFunctionsStatusByExactName)
{
    Project p;
    struct Case {
        // Status is 1 for the exact name Root only; another case or a trailing space gives 0.
        std::string name, status;
    } cases[] = { { "Root", "1" }, { "root", "0" }, { "Root ", "0" }, { "", "0" } };
    // node_id is unique, so each case needs its own: n0, n1 and so on.
    int n = 0;
    for (auto& c : cases) {
        auto id = nf::create_functions(p.path(), "n" + std::to_string(n++), c.name);
        ASSERT_TRUE(id) << id.error();
        EXPECT_EQ(p.one("SELECT status FROM function_nodes WHERE id = " + dump_json(*id)), c.status) << c.name;
    }
}

TEST(FlowGraph, DuplicateNodeIdIsRefused)
{
    Project p;
    ASSERT_TRUE(nf::create_functions(p.path(), "x", ""));
    auto again = nf::create_functions(p.path(), "x", "");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "UNIQUE constraint failed: function_nodes.node_id");
    EXPECT_EQ(p.one("SELECT count(*) FROM function_nodes WHERE node_id = 'x'"), "1");
}

TEST(FlowGraph, NewProjectRoot)
{
    Project p;
    EXPECT_EQ(nf::initial_nodes(p.path()), Json::array());
    auto r = nf::create_initial_node(p.path(), "1", "Root");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, nullptr);
    // The outer id is the step row, fn_id the function row and node_id the text passed in. They
    // are all 1 here only because the database is new; a later test has step 12 with fn_id 3.
    EXPECT_EQ(nf::initial_nodes(p.path()), Json::parse(R"([{"id":"1","type":"initialNode","position":{"x":0,"y":0},
        "data":{"id":"1","label":"Root","fn_id":"1","node_id":"1","parent_id":"0","status":"1","file_path":"",
        "function_arguments":[],"test_case_path":"","comment":""}}])"));
    // The root's parent 0 has no node of its own, yet it still gives an edge.
    EXPECT_EQ(nf::initial_edges(p.path()), Json::parse(R"([{"id":"0->1","source":"0","target":"1"}])"));

    auto again = nf::create_initial_node(p.path(), "1", "Root");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "UNIQUE constraint failed: function_nodes.node_id");
    // The refused repeat must not leave a second step behind.
    EXPECT_EQ(p.one("SELECT count(*) FROM test_step_nodes"), "1");
}

TEST(FlowGraph, InitialNodeIsAllOrNothing)
{
    TempDir d;
    {
        auto db = nodes_db::open_db(d.str());
        // Only one of the two tables exists, so the function insert can succeed while the step
        // insert fails. node_id must be UNIQUE here: that is what would make a leftover function
        // row break the retry below.
        ASSERT_TRUE(db->exec("CREATE TABLE function_nodes (id INTEGER PRIMARY KEY, node_id TEXT NOT NULL UNIQUE, "
                             "label TEXT NOT NULL, file_path TEXT NOT NULL, status TEXT NOT NULL, "
                             "function_arguments TEXT NOT NULL)"));
    }
    auto r = nf::create_initial_node(d.str(), "1", "Root");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "no such table: test_step_nodes");
    // No half-made root is left to block the retry once the tables exist.
    ASSERT_TRUE(nf::initialize_db(d.str()));
    EXPECT_TRUE(nf::create_initial_node(d.str(), "1", "Root"));
    EXPECT_EQ(nf::initial_nodes(d.str()).size(), 1u);
}

TEST(FlowGraph, ParseIdRefusals)
{
    struct Case {
        std::string text;
        // Holds the parsed number or the error text. A lone sign is a bad digit, not an empty
        // string; a leading plus and leading zeros are accepted, spaces are not. Both ends of the
        // int64 range parse, and one step beyond each has its own message.
        std::variant<std::int64_t, std::string> expected;
    } cases[] = {
        { "", "cannot parse integer from empty string" },
        { "+", "invalid digit found in string" },
        { "-", "invalid digit found in string" },
        { "x5", "invalid digit found in string" },
        { " 1", "invalid digit found in string" },
        { "1 ", "invalid digit found in string" },
        { "+7", std::int64_t { 7 } },
        { "007", std::int64_t { 7 } },
        { "-12", std::int64_t { -12 } },
        { "9223372036854775807", std::int64_t { 9223372036854775807 } },
        { "9223372036854775808", "number too large to fit in target type" },
        { "-9223372036854775808", std::numeric_limits<std::int64_t>::min() },
        { "-9223372036854775809", "number too small to fit in target type" },
    };
    for (auto& c : cases) {
        auto r = nf::parse_id(c.text);
        if (auto* v = std::get_if<std::int64_t>(&c.expected)) {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(*r, *v);
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error(), std::get<std::string>(c.expected)) << c.text;
        }
    }
}

TEST(FlowGraph, UpdateNodeParentIds)
{
    Project p;
    p.exec("INSERT INTO test_step_nodes (id, parent_id, function_node_id, test_case_path, comment) VALUES "
           "(4, '1', 'a', '', ''), (7, '1', 'b', '', '')");
    struct Case {
        // The cases share one database and run in order; parent4 and parent7 are the values
        // expected after each. With 4 and x5, the bad id stops the call before row 4 is touched,
        // so it keeps 1. An empty list is a success that changes nothing, and +7 reaches row 7.
        std::vector<std::string> ids;
        std::optional<std::string> error;
        std::string parent4, parent7;
    } cases[] = {
        { { "4", "x5" }, "invalid digit found in string", "1", "1" },
        { { "" }, "cannot parse integer from empty string", "1", "1" },
        { {}, std::nullopt, "1", "1" },
        { { "+7" }, std::nullopt, "1", "9" },
    };
    for (auto& c : cases) {
        auto r = nf::update_node_parent_ids(p.path(), "9", c.ids);
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), *c.error);
        } else {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(*r, nullptr);
        }
        EXPECT_EQ(p.one("SELECT parent_id FROM test_step_nodes WHERE id = 4"), c.parent4);
        EXPECT_EQ(p.one("SELECT parent_id FROM test_step_nodes WHERE id = 7"), c.parent7);
    }
}

TEST(FlowGraph, ErrorOrderOfIdReadingAndOpening)
{
    TempDir d;
    auto missing = (d / "missing").string();
    // The parent-id update reads its ids before it looks at the connection...
    auto parents = nf::update_node_parent_ids(missing, "1", { "x" });
    ASSERT_FALSE(parents);
    EXPECT_EQ(parents.error(), "invalid digit found in string");
    // ...the value update opens first.
    auto values = nf::update_node_values(missing, "comment", "c", "x");
    ASSERT_FALSE(values);
    EXPECT_EQ(values.error(), "unable to open database file");
    // With readable ids the same call gets as far as opening, and the folder error shows.
    auto good_ids = nf::update_node_parent_ids(missing, "1", { "3" });
    ASSERT_FALSE(good_ids);
    EXPECT_EQ(good_ids.error(), "unable to open database file");
}

TEST(FlowGraph, UpdateNodeValues)
{
    Project p;
    p.exec("INSERT INTO test_step_nodes (id, parent_id, function_node_id, test_case_path, comment) VALUES "
           "(12, '1', 'a', '', ''), (13, '1', 'b', '', '')");
    auto ok = nf::update_node_values(p.path(), "comment", "hello", "12");
    ASSERT_TRUE(ok);
    EXPECT_EQ(p.column("SELECT comment FROM test_step_nodes ORDER BY id"), (std::vector<std::string> { "hello", "" }));

    auto bad_id = nf::update_node_values(p.path(), "comment", "x", "abc");
    ASSERT_FALSE(bad_id);
    EXPECT_EQ(bad_id.error(), "invalid digit found in string");

    // An unknown column name succeeds and changes nothing. Column names cannot be bound as SQL
    // parameters, so this one must not reach the statement; reading the table again shows that it
    // is still there and unchanged.
    auto bad_column = nf::update_node_values(p.path(), "comment; DROP TABLE test_step_nodes", "x", "12");
    ASSERT_TRUE(bad_column);
    EXPECT_EQ(*bad_column, nullptr);
    EXPECT_EQ(p.column("SELECT comment FROM test_step_nodes ORDER BY id"), (std::vector<std::string> { "hello", "" }));
}

TEST(FlowGraph, UpdateFnNodesById)
{
    Project p;
    p.exec("INSERT INTO function_nodes (id, node_id, label, file_path, status, function_arguments) VALUES "
           "(7, 'n7', 'old', '', '0', '[]')");
    auto row = [&] {
        return p.one(
            "SELECT label || '|' || status || '|' || file_path || '|' || function_arguments FROM function_nodes");
    };
    // The cases build on each other, as the row keeps what earlier ones wrote. It changes only
    // when fn_id is a number and a known column is given with it: fn_id as text is passed over
    // silently, and a bad column name holds back the good label beside it. An argument list is
    // stored as JSON text with its key order kept.
    struct Case {
        std::string params;
        std::string out;
        std::string row;
    } cases[] = {
        { R"({"fn_id":7})", "", "old|0||[]" },
        { R"({"label":"x"})", "No id is provided\n", "old|0||[]" },
        { R"({"fn_id":7,"label":"x","id":3})", "Invalid column name: id\n", "old|0||[]" },
        { R"({"fn_id":"7","label":"x"})", "", "old|0||[]" },
        { R"({"fn_id":7,"label":"New","status":1})", "", "New|1||[]" },
        { R"({"fn_id":7,"status":"0","file_path":"a > b > F"})", "", "New|0|a > b > F|[]" },
        { R"({"fn_id":7,"function_arguments":[{"name":"u","type":"text","value":"v"}]})", "",
            R"(New|0|a > b > F|[{"name":"u","type":"text","value":"v"}])" },
    };
    for (auto& c : cases) {
        auto j = Json::parse(c.params);
        JsonMap params;
        for (auto& [k, v] : j.items())
            params.emplace_back(k, v);
        // Complaints about the input go to standard output while the call still succeeds, so they
        // are caught here. The capture ends before the ASSERT, which could otherwise return with
        // output still redirected.
        testing::internal::CaptureStdout();
        auto r = nf::update_fnnodes_by_id(p.path(), params);
        auto out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(out, c.out) << c.params;
        EXPECT_EQ(row(), c.row) << c.params;
    }
    auto found = nf::find_functions(p.path(), "a > b > F");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(dump_json(found[0]),
        R"({"id":7,"node_id":"n7","label":"New","file_path":"a > b > F","status":"0",)"
        R"("function_arguments":[{"name":"u","type":"text","value":"v"}]})");
}

TEST(FlowGraph, FunctionsInFilepathIsLiteralAndStopsAtNameBoundary)
{
    Project p;
    // The rows would expose a search by LIKE: it ignores ASCII case and would find Auth for auth,
    // its _ would let a_th match auth, and its % would let a% match all that starts with a.
    p.exec("INSERT INTO function_nodes (node_id, label, file_path, status, function_arguments) VALUES "
           "('1', 'A', 'auth > login > A', '1', '[]'), ('2', 'B', 'auth > login2 > B', '1', '[]'), "
           "('3', 'C', 'Auth > login > C', '1', '[]'), ('4', 'D', 'a_th > login > D', '1', '[]'), "
           "('5', 'E', 'auth > login', '1', '[]'), ('6', 'R', '', '1', '[]'), ('7', 'P', 'a%', '1', '[]')");
    struct Case {
        std::string path;
        // A path matches itself and what follows it after a separator. So auth > login finds A and
        // E but not login2, auth finds A, B and E, and the empty path finds every row.
        std::vector<std::string> labels;
    } cases[] = {
        { "auth > login", { "A", "E" } },
        { "a_th > login", { "D" } },
        { "a%", { "P" } },
        { "auth", { "A", "B", "E" } },
        { "", { "A", "B", "C", "D", "E", "P", "R" } },
    };
    for (auto& c : cases)
        EXPECT_EQ(labels(nf::find_functions_in_files(p.path(), c.path)), c.labels) << c.path;
    // The exact search takes the empty path literally and finds only the row stored without one.
    EXPECT_EQ(labels(nf::find_functions(p.path(), "")), std::vector<std::string> { "R" });
    EXPECT_EQ(nf::find_functions(p.path(), "nothing"), Json::array());
}

TEST(FlowGraph, StoredTextThatIsNotAnArrayOrNotUtf8ReadsSoftly)
{
    Project p;
    // Row 1 has a label with a byte that is not UTF-8, and arguments that are JSON but no array;
    // row 2 has text after its array. Both rows are still returned, with the byte replaced by
    // U+FFFD and the arguments by an empty array.
    p.exec("INSERT INTO function_nodes (id, node_id, label, file_path, status, function_arguments) VALUES "
           "(1, 'n', CAST(x'6162ff' AS TEXT), 'f', '1', '{\"a\":1}'), (2, 'm', 'm', 'f', '1', '[1] x')");
    p.exec("INSERT INTO test_step_nodes (id, parent_id, function_node_id, test_case_path, comment) VALUES "
           "(1, '0', 'n', '', ''), (2, '1', 'm', '', '')");
    auto found = nf::find_functions(p.path(), "f");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]["label"], "ab\xEF\xBF\xBD");
    for (auto& f : found)
        EXPECT_EQ(f["function_arguments"], Json::array());
    EXPECT_EQ(nf::find_functions_in_files(p.path(), "f").size(), 2u);
    auto nodes = nf::initial_nodes(p.path());
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]["data"]["function_arguments"], Json::array());
}

TEST(FlowGraph, NodesAndEdgesFromRows)
{
    Project p;
    p.exec("INSERT INTO function_nodes (id, node_id, label, file_path, status, function_arguments) VALUES "
           "(3, 'f', 'F', 'pg > F', '1', '[{\"z\":1,\"a\":2}]'), (4, 'gone', 'G', '', '0', '[]')");
    // Step 14 names a function that has no row, and the function gone has no step. Neither gives a
    // node, but step 14 still gives an edge, because edges need no function row.
    p.exec("INSERT INTO test_step_nodes (id, parent_id, function_node_id, test_case_path, comment) VALUES "
           "(12, '5', 'f', 't.tc', 'c'), (13, '12', 'f', '', ''), (14, '12', 'orphan', '', '')");
    auto nodes = nf::initial_nodes(p.path());
    ASSERT_EQ(nodes.size(), 2u);
    for (auto& n : nodes) {
        EXPECT_EQ(n["type"], "customNode");
        EXPECT_EQ(n["data"]["fn_id"], "3");
        // Compared as text because z before a shows that the stored key order is kept.
        EXPECT_EQ(dump_json(n["data"]["function_arguments"]), R"([{"z":1,"a":2}])");
    }
    EXPECT_EQ(nodes[0]["id"], "12");
    EXPECT_EQ(nodes[0]["data"]["test_case_path"], "t.tc");
    EXPECT_EQ(nodes[1]["id"], "13");
    EXPECT_EQ(nf::initial_edges(p.path()), Json::parse(R"([{"id":"5->12","source":"5","target":"12"},
        {"id":"12->13","source":"12","target":"13"},{"id":"12->14","source":"12","target":"14"}])"));

    // A deleted function row drops its nodes, not its edges.
    ASSERT_TRUE(nf::delete_functions(p.path(), "f"));
    EXPECT_EQ(nf::initial_nodes(p.path()), Json::array());
    EXPECT_EQ(nf::initial_edges(p.path()).size(), 3u);
    ASSERT_TRUE(nf::delete_nodes(p.path(), "f"));
    // Steps are deleted by function_node_id, so 12 and 13 go together and only the edge of step 14
    // is left.
    EXPECT_EQ(nf::initial_edges(p.path()).size(), 1u);
    // Unknown ids delete nothing and succeed.
    EXPECT_TRUE(nf::delete_nodes(p.path(), "none"));
    EXPECT_TRUE(nf::delete_functions(p.path(), "none"));
}

TEST(FlowGraph, NullParentFailsTheWholeRead)
{
    Project p;
    p.exec("INSERT INTO test_step_nodes (id, parent_id, function_node_id, test_case_path, comment) VALUES "
           "(1, '0', 'a', '', ''), (2, NULL, 'a', '', '')");
    // One NULL fails the read of all rows, and the edges call turns that into an empty array;
    // read_all below shows the error itself. Its index 1 counts columns from zero.
    EXPECT_EQ(nf::initial_edges(p.path()), Json::array());
    auto db = nodes_db::open_db(p.path());
    auto all = nodes_db::TestStepNodes::read_all(*db);
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error(), "Invalid column type Null at index: 1, name: parent_id");
}

TEST(FlowGraph, CreateNodesAndTestCasePath)
{
    Project p;
    auto a = nf::create_nodes(p.path(), "fa", "1");
    auto b = nf::create_nodes(p.path(), "fa", "1");
    ASSERT_TRUE(a && b);
    // Both calls use the same function and parent: repeats are allowed, and each gets the next row
    // id.
    EXPECT_EQ(b->get<int>(), a->get<int>() + 1);
    // Selects by function, not by step, so both rows take the path.
    ASSERT_TRUE(nf::update_test_case_path(p.path(), "tc/one.web.tc.vqmx", "fa"));
    EXPECT_EQ(p.column("SELECT test_case_path FROM test_step_nodes"),
        (std::vector<std::string> { "tc/one.web.tc.vqmx", "tc/one.web.tc.vqmx" }));
    auto db = nodes_db::open_db(p.path());
    // The exact text fixes the member order, with id as a number and parent_id as text.
    EXPECT_EQ(nodes_db::TestStepNodes::read_all(*db).value(),
        R"([{"id":1,"parent_id":"1","function_node_id":"fa","test_case_path":"tc/one.web.tc.vqmx","comment":""},)"
        R"({"id":2,"parent_id":"1","function_node_id":"fa","test_case_path":"tc/one.web.tc.vqmx","comment":""}])");
}

TEST(FlowGraph, ChangingCommandsReportStatementFailures)
{
    // The file exists but has no tables: every statement fails with SQLite's own text.
    TempDir d;
    ASSERT_TRUE(nodes_db::open_db(d.str()));
    // Needs a number as fn_id and a known column, since without them the call would succeed and no
    // statement would fail.
    JsonMap params { { "fn_id", Json(1) }, { "label", Json("x") } };
    struct Case {
        const char* name;
        Result<Json> result;
        const char* error;
    } cases[] = {
        { "delete_nodes", nf::delete_nodes(d.str(), "a"), "no such table: test_step_nodes" },
        { "delete_functions", nf::delete_functions(d.str(), "a"), "no such table: function_nodes" },
        { "update_node_values", nf::update_node_values(d.str(), "comment", "c", "1"),
            "no such table: test_step_nodes" },
        { "update_fnnodes_by_id", nf::update_fnnodes_by_id(d.str(), params), "no such table: function_nodes" },
        { "update_test_case_path", nf::update_test_case_path(d.str(), "p", "a"), "no such table: test_step_nodes" },
        { "update_node_parent_ids", nf::update_node_parent_ids(d.str(), "1", { "2" }),
            "no such table: test_step_nodes" },
        { "create_nodes", nf::create_nodes(d.str(), "a", "1"), "no such table: test_step_nodes" },
        { "create_functions", nf::create_functions(d.str(), "a", ""), "no such table: function_nodes" },
    };
    for (auto& c : cases) {
        ASSERT_FALSE(c.result) << c.name;
        EXPECT_EQ(c.result.error(), c.error) << c.name;
    }
    // The searches answer the same failure with an empty array.
    EXPECT_EQ(nf::find_functions(d.str(), ""), Json::array());
    EXPECT_EQ(nf::find_functions_in_files(d.str(), ""), Json::array());
}

TEST(FlowGraph, MissingProjectFolder)
{
    TempDir d;
    auto missing = (d / "gone").string();
    // Even without parameters the update reports the folder, so opening comes before the check for
    // an id.
    for (auto& r :
        { nf::create_nodes(missing, "a", "1"), nf::delete_nodes(missing, "a"), nf::delete_functions(missing, "a"),
            nf::update_test_case_path(missing, "p", "a"), nf::update_fnnodes_by_id(missing, {}),
            nf::create_functions(missing, "a", ""), nf::create_initial_node(missing, "1", "Root") }) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "unable to open database file");
    }
    for (auto& list : { nf::initial_nodes(missing), nf::initial_edges(missing), nf::find_functions(missing, ""),
             nf::find_functions_in_files(missing, "") })
        EXPECT_EQ(list, Json::array());
    // Neither the changing calls nor the reads may create the folder.
    EXPECT_FALSE(fs::exists(missing));
}
