#include "account/auth_state.hpp"
#include "account/ping_state.hpp"
#include "command/dispatcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <set>

using namespace kestrion;

namespace {

struct NullSink final : EventSink {
    void emit_all(const std::string&, const Json&) override { }
    bool emit_to(const std::string&, const std::string&, const Json&) override { return true; }
};

// The readers' values by key, for test bodies that stand in for the real ones.
class Args {
public:
    // Specs and values belong together by position, value i to spec i. Only pointers are kept, so
    // the object must not outlive the values of the call it was made for.
    Args(const std::vector<ArgSpec>& specs, ArgValues& values)
    {
        for (std::size_t i = 0; i < specs.size(); ++i)
            m_values.emplace(specs[i].key, &values[i]);
    }
    template<typename T> const T& get(std::string_view key) const
    {
        // A wrong key or a wrong type throws instead of giving a default, so a mistake in a test
        // body cannot pass unseen.
        return std::get<T>(*m_values.at(std::string(key)));
    }
    const std::string& text(std::string_view key) const { return get<std::string>(key); }
    std::uint32_t u32(std::string_view key) const { return get<std::uint32_t>(key); }
    const TextMap& text_map(std::string_view key) const { return get<TextMap>(key); }
    const std::optional<std::vector<std::string>>& opt_list(std::string_view key) const
    {
        return get<std::optional<std::vector<std::string>>>(key);
    }

private:
    std::map<std::string, ArgValue*> m_values;
};

using StandIn = std::function<Result<Json>(const Args&, const CallContext&)>;

CommandBody stand_in(const CommandRow& row, StandIn body)
{
    // The specs are copied into the body, so it does not depend on where the row is or how long it
    // lives. Args is built anew for each call, from that call's values.
    return [args = row.args, body = std::move(body)](
               ArgValues& values, const CallContext& ctx) { return body(Args(args, values), ctx); };
}

// The real table with the named bodies replaced.
std::vector<CommandRow> table_with(const std::map<std::string, StandIn>& bodies)
{
    // A copy, so the replaced bodies stay with the test that asked for them and the real table is
    // left as it was.
    std::vector<CommandRow> rows(command_table().begin(), command_table().end());
    for (auto& row : rows)
        if (auto it = bodies.find(std::string(row.name)); it != bodies.end())
            row.body = stand_in(row, it->second);
    return rows;
}

struct Reply {
    bool ok = false;
    Json value;
};

class DispatcherTest : public ::testing::Test {
protected:
    NullSink sink;
    // Declared after the sink it is built with, since members are made in order and destroyed in
    // reverse.
    AppContext app { sink, std::make_shared<const AuthState>(), nullptr };

    // Works for both modes: a sync reply may be set before dispatch returns, an async one comes
    // later from elsewhere, and the future covers either. The promise takes one value only, so a
    // second reply would throw.
    Reply call(Dispatcher& d, const std::string& cmd, Json args)
    {
        std::promise<Reply> p;
        auto f = p.get_future();
        d.dispatch({ cmd, std::move(args), "main" }, [&p](bool ok, Json v) { p.set_value({ ok, std::move(v) }); });
        EXPECT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return f.get();
    }
};

// The key is named twice, in the general prefix and in the reason. For save_token and token:
// invalid args `token` for command `save_token`: command save_token missing required key token.
std::string missing(const std::string& cmd, const std::string& key)
{
    return "invalid args `" + key + "` for command `" + cmd + "`: command " + cmd + " missing required key " + key;
}

struct TableRow {
    const char* name;
    CommandMode mode;
    const char* first_required; // nullptr: no required keyed argument
};

// Every command with its mode and the first key it requires.
const TableRow kRows[] = {
    { "read_token", CommandMode::Sync, nullptr },
    { "save_token", CommandMode::Sync, "token" },
    { "encrypt_secret", CommandMode::Sync, "secret" },
    { "decrypt_secret", CommandMode::Sync, "secret" },
    { "reset_creds", CommandMode::Sync, "projId" },
    { "store_creds", CommandMode::Sync, "projId" },
    { "read_git_creds", CommandMode::Sync, "projId" },
    { "initialize_db", CommandMode::Sync, "projPath" },
    { "create_nodes", CommandMode::Sync, "projPath" },
    { "delete_nodes", CommandMode::Sync, "projPath" },
    { "initial_nodes", CommandMode::Sync, "projPath" },
    { "initial_edges", CommandMode::Sync, "projPath" },
    { "find_functions", CommandMode::Sync, "projPath" },
    { "find_functions_in_files", CommandMode::Sync, "projPath" },
    { "delete_functions", CommandMode::Sync, "projPath" },
    { "update_node_values", CommandMode::Sync, "projPath" },
    { "update_fnnodes_by_id", CommandMode::Sync, "projPath" },
    { "update_test_case_path", CommandMode::Sync, "projPath" },
    { "update_node_parent_ids", CommandMode::Sync, "projPath" },
    { "get_file_tree", CommandMode::Sync, "dirPath" },
    { "search_text_in_files", CommandMode::Sync, "text" },
    { "save_csv_file", CommandMode::Sync, "content" },
    { "get_kestrion_session_snapshot", CommandMode::Sync, "testSessionId" },
    { "machine_info", CommandMode::Sync, nullptr },
    { "get_system_architecture", CommandMode::Sync, nullptr },
    { "kill_process_with_children", CommandMode::Sync, "pid" },
    { "reset_ping_values", CommandMode::Sync, nullptr },
    { "proxy_request", CommandMode::Async, "url" },
    { "get_candidate_fns", CommandMode::Async, "projPath" },
    { "create_functions", CommandMode::Async, "projPath" },
    { "create_initial_node", CommandMode::Async, "projPath" },
    { "authenticate", CommandMode::Async, nullptr },
    { "ping", CommandMode::Async, "allowRetry" },
    { "log_out", CommandMode::Async, nullptr },
    { "download_file", CommandMode::Async, "id" },
    { "get_apps_from_device_cloud", CommandMode::Async, "mobileOs" },
    { "get_devices_from_device_cloud", CommandMode::Async, "cloudProvider" },
    { "upload_app_to_device_cloud", CommandMode::Async, "filePath" },
    { "delete_app_in_device_cloud", CommandMode::Async, "cloudProvider" },
    { "create_jira_ticket", CommandMode::Async, "data" },
    { "find_git_repo", CommandMode::Async, "projPath" },
    { "get_repo_branches", CommandMode::Async, "repoPath" },
    { "get_repo_status", CommandMode::Async, "repoPath" },
    { "get_commit_history", CommandMode::Async, "repoPath" },
    { "find_current_branch", CommandMode::Async, "repoPath" },
    { "abort_merge", CommandMode::Async, "repoPath" },
    { "check_auth", CommandMode::Async, "projId" },
    { "create_branch", CommandMode::Async, "repoPath" },
    { "create_commit", CommandMode::Async, "repoPath" },
    { "continue_merge", CommandMode::Async, "repoPath" },
    { "get_outgoing_commits", CommandMode::Async, "repoPath" },
    { "checkout_branch", CommandMode::Async, "repoPath" },
    { "git_show", CommandMode::Async, "repoPath" },
    { "modify_file_status", CommandMode::Async, "repoPath" },
    { "pull_changes", CommandMode::Async, "projId" },
    { "push_changes", CommandMode::Async, "projId" },
    { "get_prs", CommandMode::Async, "projId" },
    { "get_pr_files", CommandMode::Async, "projId" },
    { "get_file_from_branch", CommandMode::Async, "projId" },
    { "get_diff_from_branch_file", CommandMode::Async, "projId" },
};

} // namespace

TEST_F(DispatcherTest, TableHoldsExactlyTheSixtyCommands)
{
    // Equal sizes, distinct names and a successful lookup of each expected row together prove that
    // both lists hold the same commands.
    ASSERT_EQ(command_table().size(), std::size(kRows));
    std::set<std::string_view> names;
    size_t sync = 0;
    for (auto& row : command_table()) {
        names.insert(row.name);
        // The comparison adds 1 or 0; 27 of the 60 are sync, which leaves 33 async.
        sync += row.mode == CommandMode::Sync;
    }
    EXPECT_EQ(names.size(), 60u);
    EXPECT_EQ(sync, 27u);
    for (auto& row : kRows) {
        // Looked up by name, so the order of the two lists need not agree.
        auto* found = find_command(row.name);
        ASSERT_NE(found, nullptr) << row.name;
        EXPECT_EQ(found->mode, row.mode) << row.name;
    }
}

TEST_F(DispatcherTest, EmptyArgumentsNameTheFirstRequiredKey)
{
    Dispatcher d(app);
    for (auto& row : kRows) {
        // With nothing required, empty arguments would be accepted and the real body would run.
        if (!row.first_required)
            continue;
        // Real bodies are in place here, but the missing key ends the call before any of them
        // starts.
        auto r = call(d, row.name, Json::object());
        EXPECT_FALSE(r.ok) << row.name;
        EXPECT_EQ(r.value, missing(row.name, row.first_required)) << row.name;
    }
}

TEST_F(DispatcherTest, UnknownNamesAreNotFound)
{
    Dispatcher d(app);
    // Names must match exactly: case and a trailing blank count. The name with the shell prefix is
    // no row of this table and is refused like the others.
    for (std::string name : { "Ping", "ping ", "watch", "unwatch", "", "shell|fs.exists" }) {
        auto r = call(d, name, Json::object());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.value, "command " + name + " not found");
    }
}

TEST_F(DispatcherTest, EveryRowNamesItsBody)
{
    for (auto& row : command_table())
        EXPECT_TRUE(static_cast<bool>(row.body)) << row.name;
}

// One call and its expected outcome: either the readers accept the arguments, or they stop at the
// named key.
struct ArgCase {
    const char* command;
    Json args;
    const char* failing_key; // nullptr: the arguments are read
};

TEST_F(DispatcherTest, ArgumentTypeTable)
{
    // Stand-in bodies show that the readers let the call through.
    std::map<std::string, StandIn> bodies;
    // Replacing each body matters here: the accepted cases include kill_process_with_children with
    // pid 0, which must not reach the real command.
    for (auto& row : command_table())
        bodies.emplace(row.name, [](const Args&, const CallContext&) -> Result<Json> { return Json("ran"); });
    auto rows = table_with(bodies);
    Dispatcher d(app, rows);
    // An unsigned argument takes whole numbers from 0 to 4294967295, so 4294967296, -1, 1.5 and
    // "12" fail. Optional ones such as stepsLimit may be absent or null, but not of a wrong kind.
    // The config of get_devices_from_device_cloud is stricter: null is accepted, leaving it out is
    // not. Unknown keys are ignored, and a command that needs no key even accepts an array. If
    // several keys are missing, the first in the row's order is named: projPath, then id for
    // delete_nodes.
    const ArgCase cases[] = {
        { "kill_process_with_children", Json { { "pid", "12" } }, "pid" },
        { "kill_process_with_children", Json { { "pid", -1 } }, "pid" },
        { "kill_process_with_children", Json { { "pid", 1.5 } }, "pid" },
        { "kill_process_with_children", Json { { "pid", 4294967296ull } }, "pid" },
        { "kill_process_with_children", Json { { "pid", nullptr } }, "pid" },
        { "kill_process_with_children", Json { { "pid", 0 } }, nullptr },
        { "kill_process_with_children", Json { { "pid", 4294967295ull } }, nullptr },
        { "get_kestrion_session_snapshot", Json { { "testSessionId", "s" } }, nullptr },
        { "get_kestrion_session_snapshot", Json { { "testSessionId", "s" }, { "stepsLimit", nullptr } }, nullptr },
        { "get_kestrion_session_snapshot", Json { { "testSessionId", "s" }, { "stepsLimit", "5" } }, "stepsLimit" },
        { "store_creds", Json { { "projId", "p" } }, nullptr },
        { "store_creds", Json { { "projId", "p" }, { "username", 5 } }, "username" },
        { "store_creds", Json { { "projId", "p" }, { "password", nullptr } }, nullptr },
        { "get_file_tree",
            Json { { "dirPath", "/" }, { "fileTypes", { { "PAGE", 1 } } }, { "expandPreferences", Json::array() },
                { "allowAllFiles", false }, { "hideEmptyDir", false }, { "expandAll", false } },
            "fileTypes" },
        { "get_file_tree",
            Json { { "dirPath", "/" }, { "fileTypes", Json::object() }, { "expandPreferences", { "a", 2 } },
                { "allowAllFiles", false }, { "hideEmptyDir", false }, { "expandAll", false } },
            "expandPreferences" },
        { "update_fnnodes_by_id",
            Json { { "projPath", "/" }, { "updatedParams", { { "fn_id", 3 }, { "x", { 1, 2 } } } } }, nullptr },
        { "update_fnnodes_by_id", Json { { "projPath", "/" }, { "updatedParams", Json::array() } }, "updatedParams" },
        { "delete_nodes", Json::object(), "projPath" },
        { "delete_nodes", Json { { "projPath", "/" } }, "id" },
        { "machine_info", Json { { "anything", 1 } }, nullptr },
        { "read_token", Json { { "handle", 1 } }, nullptr },
        { "reset_ping_values", Json::array({ 1 }), nullptr },
        { "save_token", Json { { "token", nullptr } }, nullptr },
        { "checkout_branch", Json::object(), "repoPath" },
        { "checkout_branch", Json { { "repoPath", "/r" } }, "targetBranchName" },
        { "get_repo_branches", Json { { "repoPath", nullptr } }, "repoPath" },
        { "get_candidate_fns",
            Json { { "projPath", "/" }, { "testSteps", Json::array() }, { "syntaxPatterns", Json::object() },
                { "testCaseType", "web" } },
            nullptr },
        { "get_candidate_fns",
            Json { { "projPath", "/" }, { "testSteps", Json::array() }, { "syntaxPatterns", Json::object() },
                { "testCaseType", "web" }, { "pages", nullptr } },
            nullptr },
        { "get_candidate_fns",
            Json { { "projPath", "/" }, { "testSteps", Json::array() }, { "syntaxPatterns", Json::object() },
                { "testCaseType", "web" }, { "pages", { 1 } } },
            "pages" },
        { "get_candidate_fns",
            Json { { "projPath", "/" }, { "testSteps", Json::array() }, { "syntaxPatterns", Json::array() },
                { "testCaseType", "web" } },
            "syntaxPatterns" },
        { "get_pr_files", Json { { "projId", "p" }, { "repoPath", "/r" }, { "pullNumber", 7 } }, nullptr },
        { "get_pr_files", Json { { "projId", "p" }, { "repoPath", "/r" }, { "pullNumber", -1 } }, "pullNumber" },
        { "get_pr_files", Json { { "projId", "p" }, { "repoPath", "/r" }, { "pullNumber", 7.5 } }, "pullNumber" },
        { "get_pr_files", Json { { "projId", "p" }, { "repoPath", "/r" }, { "pullNumber", "7" } }, "pullNumber" },
        { "ping", Json { { "allowRetry", "true" } }, "allowRetry" },
        { "get_devices_from_device_cloud", Json { { "cloudProvider", "x" }, { "config", nullptr }, { "os", "a" } },
            nullptr },
        { "get_devices_from_device_cloud", Json { { "cloudProvider", "x" }, { "os", "a" } }, "config" },
        { "download_file",
            Json { { "window", 1 }, { "id", "i" }, { "url", "u" }, { "targetPath", "t" }, { "sourceName", "s" },
                { "targetName", "n" } },
            nullptr },
    };
    for (auto& c : cases) {
        auto r = call(d, c.command, c.args);
        // Adds command and arguments to the failures below, since the cases share the same lines
        // of code.
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        // Success means the readers let the call through; what the real body would do with the
        // values is not judged here.
        if (!c.failing_key) {
            EXPECT_TRUE(r.ok) << r.value.dump();
            continue;
        }
        ASSERT_FALSE(r.ok);
        auto text = r.value.get<std::string>();
        auto prefix = std::string("invalid args `") + c.failing_key + "` for command `" + c.command + "`: ";
        // A search pinned to position 0 tests that the text starts with the prefix; the reason
        // after it is left open.
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        // null and wrong kinds are type mismatches, never the missing-key reason.
        if (c.args.is_object() && c.args.contains(c.failing_key))
            EXPECT_EQ(text.find("missing required key"), std::string::npos) << text;
    }
}

TEST_F(DispatcherTest, ReadersProduceTheValuesInCallerOrder)
{
    std::map<std::string, StandIn> bodies;
    // Writes the map's entries out in the order the body sees them, so that order can be compared
    // as a plain list.
    bodies.emplace("get_candidate_fns", [](const Args& a, const CallContext&) -> Result<Json> {
        Json keys = Json::array();
        for (auto& [k, v] : a.text_map("syntaxPatterns"))
            keys.push_back(k + "=" + v);
        // Only presence is reported: an empty list is still a given value, unlike an absent or
        // null one.
        return Json { { "keys", keys }, { "pages", a.opt_list("pages").has_value() } };
    });
    bodies.emplace("kill_process_with_children",
        [](const Args& a, const CallContext&) -> Result<Json> { return Json(a.u32("pid")); });
    auto rows = table_with(bodies);
    Dispatcher d(app, rows);
    // The keys z, a, m are unsorted on purpose: a map that sorts would give a, m, z and fail.
    auto r = call(d, "get_candidate_fns", Json::parse(R"({"projPath":"/","testSteps":[],"testCaseType":"web","pages":[],
                       "syntaxPatterns":{"z":"1","a":"2","m":"3"}})"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value["keys"], Json({ "z=1", "a=2", "m=3" }));
    EXPECT_EQ(r.value["pages"], true);
    // The largest 32-bit value would come back as -1 if it passed through a signed type on the
    // way.
    EXPECT_EQ(call(d, "kill_process_with_children", Json { { "pid", 4294967295ull } }).value, 4294967295ull);
}

TEST_F(DispatcherTest, ResetPingValuesStoresZeroThenTrue)
{
    Dispatcher d(app);
    // Both values start as the opposite of what the command sets, so a command that did nothing
    // would fail. They are shared by the whole process, not held by the dispatcher.
    FAILED_PINGS() = 5;
    CONTINUE_PINGING() = false;
    auto r = call(d, "reset_ping_values", Json::object());
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.value.is_null());
    EXPECT_EQ(FAILED_PINGS().load(), 0u);
    EXPECT_TRUE(CONTINUE_PINGING().load());
}

TEST_F(DispatcherTest, AsyncRepliesComeInFinishOrderExactlyOnce)
{
    std::mutex m;
    std::condition_variable cv;
    bool release_slow = false;
    std::map<std::string, StandIn> bodies;
    bodies.emplace("proxy_request", [&](const Args& a, const CallContext&) -> Result<Json> {
        if (a.text("url") == "slow") {
            std::unique_lock lock(m);
            // Waiting gives up the mutex, so the other replies can take it and set the flag. The
            // slow body holds its place until two replies are in; if bodies ran strictly one after
            // another, the others would never start and the wait below would time out.
            cv.wait(lock, [&] { return release_slow; });
        }
        // An exception from a body has to arrive as a failed reply with the exception's text.
        if (a.text("url") == "throw")
            throw std::runtime_error("body blew up");
        return Json(a.text("url"));
    });
    auto rows = table_with(bodies);
    Dispatcher d(app, rows);
    std::vector<std::string> order;
    std::map<std::string, int> count;
    std::promise<void> all;
    int remaining = 3;
    // The tag is captured by value because the returned callback outlives this call; the counters
    // and the mutex are shared by reference and used only under the lock.
    auto reply_for = [&](std::string tag) {
        return [&, tag](bool ok, Json v) {
            std::lock_guard lock(m);
            order.push_back(tag + (ok ? ":" + v.get<std::string>() : ":err:" + v.get<std::string>()));
            ++count[tag];
            if (--remaining == 0)
                all.set_value();
            // Counts 3, 2, 1, 0: after the second reply one is left, which can only be the slow
            // one, and it is released now. Its own reply then brings the count to 0 and fulfils
            // the promise.
            if (remaining == 1) {
                release_slow = true;
                cv.notify_all();
            }
        };
    };
    d.dispatch({ "proxy_request", Json { { "url", "slow" } }, "main" }, reply_for("slow"));
    d.dispatch({ "proxy_request", Json { { "url", "fast" } }, "main" }, reply_for("fast"));
    auto fut = all.get_future();
    d.dispatch({ "proxy_request", Json { { "url", "throw" } }, "main" }, reply_for("throw"));
    ASSERT_EQ(fut.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The last callback fulfils the promise while it still holds the mutex, so taking the lock
    // here waits until that callback is done with the shared data.
    std::lock_guard lock(m);
    ASSERT_EQ(order.size(), 3u);
    // The slow call was sent first and answered last, so replies follow the order of finishing.
    // The other two may come in either order, which is why the thrown one is only searched for.
    EXPECT_EQ(order.back(), "slow:slow");
    EXPECT_NE(std::find(order.begin(), order.end(), "throw:err:body blew up"), order.end());
    for (auto& [tag, n] : count)
        EXPECT_EQ(n, 1) << tag;
}

namespace {
// A result type with its own to_json, used to show that a row turns such a value into the reply
// without help from its body.
struct Shaped {
    int n;
    Json to_json() const { return Json { { "n", n } }; }
};
} // namespace

TEST_F(DispatcherTest, RowsHandTypedValuesToTheirBodiesAndShapeTheReply)
{
    using namespace arg;
    const auto S = CommandMode::Sync;
    std::vector<CommandRow> rows;
    // The readers stand in the order of the body's parameters. The optional b arrives empty when
    // the key is absent, and the body writes it as null. The window is no key of the caller's: it
    // comes from the call's context.
    rows.push_back(row("typed", S, args(text("a"), opt_u32("b"), list("c"), window()),
        [](const std::string& a, std::optional<std::uint32_t> b, const std::vector<std::string>& c,
            const CallContext& call) {
            return Json { { "a", a }, { "b", b ? Json(*b) : Json() }, { "c", c }, { "window", call.window } };
        }));
    // A body that returns nothing still succeeds; its reply is null.
    rows.push_back(row("nothing", S, args(), [] {}));
    // The error of a Result becomes the text of a failed reply, without any prefix.
    rows.push_back(row("fails", S, args(), []() -> Result<void> { return make_error("no luck"); }));
    rows.push_back(row("shaped", S, args(u32("n")), [](std::uint32_t n) { return Result<Shaped>(Shaped { int(n) }); }));
    // Here the context is the first parameter and no window() is listed; a body may ask for the
    // context without a reader for it.
    rows.push_back(row("with_call", S, args(text("a")),
        [](const CallContext& call, const std::string& a) { return call.window + ":" + a; }));
    Dispatcher d(app, rows);

    // The key b is left out to try the empty optional.
    auto typed = call(d, "typed", Json { { "a", "x" }, { "c", { "p", "q" } } });
    ASSERT_TRUE(typed.ok) << typed.value;
    EXPECT_EQ(typed.value, Json::parse(R"({"a":"x","b":null,"c":["p","q"],"window":"main"})"));
    // The description lists the readers in the row's order with their kinds, and window() appears
    // there like the keyed ones.
    EXPECT_EQ(describe_commands(rows)[0]["args"],
        Json::parse(R"([{"name":"a","kind":"string"},{"name":"b","kind":"option<u32>"},
            {"name":"c","kind":"vec<string>"},{"name":"window","kind":"window"}])"));
    auto nothing = call(d, "nothing", Json::object());
    EXPECT_TRUE(nothing.ok);
    EXPECT_TRUE(nothing.value.is_null());
    auto fails = call(d, "fails", Json::object());
    EXPECT_FALSE(fails.ok);
    EXPECT_EQ(fails.value, "no luck");
    // Goes through two layers: the Result is opened first, then the value inside it is written
    // with its to_json.
    EXPECT_EQ(call(d, "shaped", Json { { "n", 3 } }).value, Json({ { "n", 3 } }));
    EXPECT_EQ(call(d, "with_call", Json { { "a", "b" } }).value, "main:b");
    // The call's context is no argument of the row.
    EXPECT_EQ(rows.back().args.size(), 1u);
}
