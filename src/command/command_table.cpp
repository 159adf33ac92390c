/*
 * Builds the fixed list of commands the interface can call and answers lookups in it. make_table
 * pairs each command name with a sync or async mode, a declared argument list and the function
 * that serves it, and table() keeps the one result for the life of the process. command_table
 * hands that list out as a span, find_command looks names up in an index of pointers into it, and
 * describe_commands turns rows into JSON with arg_kind_name naming the kinds. Nothing changes the
 * rows once they are built, which is what keeps spans, pointers and name views into them valid.
 */
#include "command/command_table.hpp"

#include "account/auth.hpp"
#include "account/device_cloud/mod.hpp"
#include "account/download.hpp"
#include "account/encryption.hpp"
#include "account/jira_client.hpp"
#include "account/ping_state.hpp"
#include "account/session.hpp"
#include "account/token_file.hpp"
#include "git/credentials.hpp"
#include "git/git_creds.hpp"
#include "git/gitutils.hpp"
#include "git/gitutils_remote.hpp"
#include "git/version_control.hpp"
#include "project/fileutils.hpp"
#include "project/kestrion_db.hpp"
#include "project/node_function_utils.hpp"
#include "project/page_function_utils.hpp"
#include "shell/machine_facts.hpp"
#include "shell/probe.hpp"
#include "shell/process_util.hpp"

#include <unordered_map>

namespace kestrion {

namespace {

    using namespace arg;
    namespace nf = node_function_utils;
    using Text = const std::string&;
    using OptText = const std::optional<std::string>&;
    // Dispatcher::dispatch runs a row marked S before it returns, so the calling thread waits for
    // the body; a row marked A is spawned on the shell runtime and answers later from a worker.
    // Changing a row's mode therefore changes the thread its body runs on.
    constexpr auto S = CommandMode::Sync;
    constexpr auto A = CommandMode::Async;

    // Remote fetches take their credential callbacks from here.
    const git::RemoteAuth& remote_auth()
    {
        // Built on first use and shared by the rows that pass it on. The project id arrives with
        // each call, so one hook serves all projects.
        static const git::RemoteAuth auth = git::project_remote_auth();
        return auth;
    }

    // Declared arguments and the parameters of the function beside them match by position, not by
    // name. Two neighbouring texts swapped on one side still compile, so check a new row against
    // the signature it calls. The keys are also what describe_commands publishes as argument
    // names.
    std::vector<CommandRow> make_table()
    {
        std::vector<CommandRow> rows;
        // Only a capacity hint that spares reallocation while rows are added; a longer table works
        // without changing it.
        rows.reserve(60);
        auto add = [&](CommandRow row) { rows.push_back(std::move(row)); };

        // Synchronous commands, run on the delivering thread.
        add(row("read_token", S, args(app()), [](AppContext&) { return read_token(); }));
        // The application handle is part of the declared list, but save_token needs only the
        // token, so the lambda drops it.
        add(row("save_token", S, args(json("token"), app()),
            [](const Json& token, AppContext&) { return save_token(token); }));
        add(row("encrypt_secret", S, args(text("secret")), [](Text s) { return encryption::encrypt_secret(s); }));
        add(row("decrypt_secret", S, args(text("secret")), [](Text s) { return encryption::decrypt_secret(s); }));
        add(row("reset_creds", S, args(text("projId")), git::reset_creds));
        // projId is the required first text, while projectId is a separate optional value passed
        // on among the credentials; the two are easy to confuse. The seven optional values fill a
        // braced initializer by position, so their order must match what store_creds expects.
        add(row("store_creds", S,
            args(text("projId"), opt_text("username"), opt_text("password"), opt_text("publicKeyFile"),
                opt_text("privateKeyFile"), opt_text("passphrase"), opt_text("apiToken"), opt_text("projectId")),
            [](Text proj_id, OptText username, OptText password, OptText public_key, OptText private_key,
                OptText passphrase, OptText api_token, OptText project_id) {
                return git::store_creds(
                    proj_id, { username, password, public_key, private_key, passphrase, api_token, project_id });
            }));
        add(row("read_git_creds", S, args(text("projId")), git::read_git_creds));
        add(row("initialize_db", S, args(text("projPath")), nf::initialize_db));
        add(row("create_nodes", S, args(text("projPath"), text("nodeId"), text("parentId")), nf::create_nodes));
        add(row("delete_nodes", S, args(text("projPath"), text("id")), nf::delete_nodes));
        add(row("initial_nodes", S, args(text("projPath")), nf::initial_nodes));
        add(row("initial_edges", S, args(text("projPath")), nf::initial_edges));
        add(row("find_functions", S, args(text("projPath"), text("name")), nf::find_functions));
        add(row("find_functions_in_files", S, args(text("projPath"), text("filePath")), nf::find_functions_in_files));
        add(row("delete_functions", S, args(text("projPath"), text("id")), nf::delete_functions));
        add(row("update_node_values", S,
            args(text("projPath"), text("updateColumn"), text("updateValue"), text("nodeId")), nf::update_node_values));
        add(row(
            "update_fnnodes_by_id", S, args(text("projPath"), json_map("updatedParams")), nf::update_fnnodes_by_id));
        add(row("update_test_case_path", S, args(text("projPath"), text("newValue"), text("nodeId")),
            nf::update_test_case_path));
        add(row("update_node_parent_ids", S, args(text("projPath"), text("parentId"), list("changeIds")),
            nf::update_node_parent_ids));
        // Three flags stand side by side here, so a change of order would compile and quietly swap
        // their meaning.
        add(row("get_file_tree", S,
            args(text("dirPath"), text_map("fileTypes"), list("expandPreferences"), flag("allowAllFiles"),
                flag("hideEmptyDir"), flag("expandAll")),
            fileutils::get_file_tree));
        add(row("search_text_in_files", S,
            args(text("text"), text("basePath"), list("fileExtensions"), flag("matchContent")),
            fileutils::search_text_in_files));
        add(row("save_csv_file", S, args(text("content"), flag("isSample")), fileutils::save_csv_file));
        add(row("get_kestrion_session_snapshot", S, args(text("testSessionId"), opt_u32("stepsLimit")),
            kestrion_db::get_kestrion_session_snapshot));
        add(row("machine_info", S, args(), [] { return machine_info(); }));
        add(row("get_system_architecture", S, args(), get_system_architecture));
        add(row("kill_process_with_children", S, args(u32("pid")), process_util::kill_process_with_children));
        add(row("reset_ping_values", S, args(), reset_ping_values));

        // Asynchronous commands, run as tasks on the shell runtime.
        add(row("proxy_request", A, args(text("url")), [](Text url) { return proxy_request(url); }));
        add(row("get_candidate_fns", A,
            args(text("projPath"), list("testSteps"), text_map("syntaxPatterns"), text("testCaseType"),
                opt_list("pages")),
            page_function_utils::get_candidate_fns));
        add(row("create_functions", A, args(text("projPath"), text("fnId"), text("fnName")), nf::create_functions));
        add(row("create_initial_node", A, args(text("projPath"), text("nodeId"), text("nodeName")),
            nf::create_initial_node));
        add(row("authenticate", A, args(app()), [](AppContext& app) { return authenticate(app); }));
        // The handle is declared last but ping takes it first, so the lambda turns the two around.
        add(row("ping", A, args(flag("allowRetry"), app()),
            [](bool allow_retry, AppContext& app) { return ping(app, allow_retry); }));
        // log_out gives no result to pass on, so a caller learns only that the body finished.
        add(row("log_out", A, args(app()), [](AppContext& app) { log_out(app); }));
        add(row("download_file", A,
            args(window(), text("id"), text("url"), text("targetPath"), text("sourceName"), text("targetName")),
            [](const CallContext& call, Text id, Text url, Text target_path, Text source_name, Text target_name) {
                // emit borrows the call context, which lives in Dispatcher::run only until the
                // body returns, so it must not be called after that. The bool from emit_window is
                // dropped, so its outcome never reaches download_file.
                auto emit = [&call](const std::string& event, const Json& payload) {
                    (void)call.emit_window(event, payload);
                };
                return download::download_file(emit, { id, url, target_path, source_name, target_name });
            }));
        // The device cloud functions do not share one argument order: get_apps and upload_app end
        // with cloudProvider and config, while get_devices and delete_app begin with them.
        add(row("get_apps_from_device_cloud", A,
            args(text("mobileOs"), text("appName"), text("cloudProvider"), json("config")), device_cloud::get_apps));
        add(row("get_devices_from_device_cloud", A, args(text("cloudProvider"), json("config"), text("os")),
            device_cloud::get_devices));
        add(row("upload_app_to_device_cloud", A,
            args(text("filePath"), text("mobileOs"), text("appName"), text("appVersion"), text("cloudProvider"),
                json("config")),
            device_cloud::upload_app));
        add(row("delete_app_in_device_cloud", A, args(text("cloudProvider"), json("config"), json("mobileApp")),
            device_cloud::delete_app));
        add(row("create_jira_ticket", A, args(json("data"), text("logFile")), jira_client::create_jira_ticket));
        add(row("find_git_repo", A, args(text("projPath")), git::find_git_repo));
        add(row("get_repo_branches", A, args(text("repoPath")), git::get_repo_branches));
        add(row("get_repo_status", A, args(text("repoPath")), git::get_repo_status));
        add(row("get_commit_history", A, args(text("repoPath")), git::get_commit_history));
        add(row("find_current_branch", A, args(text("repoPath")), git::find_current_branch));
        add(row("abort_merge", A, args(text("repoPath")), git::abort_merge));
        add(row("check_auth", A, args(text("projId"), text("repoPath")), git::check_auth));
        add(row("create_branch", A, args(text("repoPath"), text("branchName")), git::create_branch));
        add(row("create_commit", A, args(text("repoPath"), text("commitMessage")), git::create_commit));
        add(row("continue_merge", A, args(text("repoPath"), text("commitMessage")), git::continue_merge));
        add(row("get_outgoing_commits", A, args(text("repoPath"), text("branchName")), git::get_outgoing_commits));
        add(row("checkout_branch", A, args(text("repoPath"), text("targetBranchName"), text("targetBranchType")),
            git::checkout_branch));
        add(row("git_show", A, args(text("repoPath"), text("filePath"), text("option")), git::git_show));
        add(row("modify_file_status", A, args(text("repoPath"), text("filePath"), text("action")),
            git::modify_file_status));
        // The lambda puts the credential hook in front of the declared arguments. push_changes
        // below is entered directly and takes no hook from here.
        add(row("pull_changes", A, args(text("projId"), text("repoPath"), text("branchName")),
            [](Text proj_id, Text repo_path, Text branch) {
                return git::pull_changes(remote_auth(), proj_id, repo_path, branch);
            }));
        add(row("push_changes", A, args(text("projId"), text("repoPath"), text("branchName")), git::push_changes));
        add(row("get_prs", A, args(text("projId"), text("repoPath")), git::get_prs));
        add(row("get_pr_files", A, args(text("projId"), text("repoPath"), u64("pullNumber")), git::get_pr_files));
        // The leading CallContext needs no declared argument of its own. Since this is an async
        // row, its body already occupies a worker of the runtime it passes on, so work queued
        // there is left to the remaining workers while the body runs.
        add(row("get_file_from_branch", A, args(text("projId"), text("repoPath"), text("branchName"), text("filePath")),
            [](const CallContext& call, Text proj_id, Text repo_path, Text branch, Text file_path) {
                return git::get_file_from_branch(
                    call.app.shell_runtime(), remote_auth(), proj_id, repo_path, branch, file_path);
            }));
        // head comes before base and both are texts, so swapping them would compile and exchange
        // the two sides of the comparison.
        add(row("get_diff_from_branch_file", A,
            args(text("projId"), text("repoPath"), text("head"), text("base"), text("filePath")),
            [](const CallContext& call, Text proj_id, Text repo_path, Text head, Text base, Text file_path) {
                return git::get_diff_from_branch_file(
                    call.app.shell_runtime(), remote_auth(), proj_id, repo_path, head, base, file_path);
            }));
        // Rows may move in memory while the vector grows, so their addresses are taken only after
        // the finished list rests in table().
        return rows;
    }

    // The first caller builds the list and concurrent first callers wait for it, as the language
    // guarantees for a function's static. Later reads need no lock because the vector is const.
    const std::vector<CommandRow>& table()
    {
        static const std::vector<CommandRow> rows = make_table();
        return rows;
    }

} // namespace

// The span borrows static storage, so a Dispatcher built on the default table meets the demand
// that its rows outlive it.
std::span<const CommandRow> command_table() { return table(); }

// Gives null for an unknown name, so test the result before use. The row stays owned by the table.
const CommandRow* find_command(std::string_view name)
{
    // Filled on the first lookup. Building it calls table(), so the rows are complete before the
    // index is and are destroyed after it. The keys are views, not copies, and rely on the names
    // staying in place.
    static const auto index = [] {
        std::unordered_map<std::string_view, const CommandRow*> m;
        // Taken by reference, because the address of a loop copy would dangle at once. If two rows
        // shared a name, emplace would keep the first and the second could not be found.
        for (auto& row : table())
            m.emplace(row.name, &row);
        return m;
    }();
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

std::string_view arg_kind_name(ArgKind kind)
{
    // There is no default case, so the compiler can warn when a new ArgKind has no name here. The
    // final return covers a value outside the enumerators. These words appear in the output of
    // describe_commands, so changing one changes that output.
    switch (kind) {
    case ArgKind::Text:
        return "string";
    case ArgKind::Flag:
        return "bool";
    case ArgKind::U32:
        return "u32";
    case ArgKind::U64:
        return "u64";
    case ArgKind::OptText:
        return "option<string>";
    case ArgKind::OptU32:
        return "option<u32>";
    case ArgKind::TextList:
        return "vec<string>";
    case ArgKind::OptTextList:
        return "option<vec<string>>";
    case ArgKind::TextMap:
        return "map<string,string>";
    case ArgKind::JsonMap:
        return "map<string,json>";
    case ArgKind::JsonValue:
        return "json";
    case ArgKind::AppHandle:
        return "app_handle";
    case ArgKind::Window:
        return "window";
    }
    return "unknown";
}

Json describe_commands(std::span<const CommandRow> rows)
{
    // Starting from an array makes an empty table print as [] and not as null; the same goes for
    // the args of a command that declares none.
    Json out = Json::array();
    for (auto& row : rows) {
        Json args = Json::array();
        // An argument with key "pid" and kind ArgKind::U32 becomes {"name": "pid", "kind": "u32"}.
        // Declared order is kept.
        for (auto& arg : row.args)
            args.push_back(Json { { "name", arg.key }, { "kind", arg_kind_name(arg.kind) } });
        // Any mode other than Sync is written as "async", so a third mode would need its own word
        // here.
        out.push_back(
            Json { { "name", row.name }, { "mode", row.mode == S ? "sync" : "async" }, { "args", std::move(args) } });
    }
    return out;
}

} // namespace kestrion
