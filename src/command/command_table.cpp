#include "command/command_table.hpp"

#include <unordered_map>

namespace kestrion {

namespace {

using enum ArgKind;
constexpr auto S = CommandMode::Sync;
constexpr auto A = CommandMode::Async;

const std::vector<CommandSpec>& table()
{
    static const std::vector<CommandSpec> rows = {
        // Synchronous commands, run on the delivering thread.
        {"read_token", S, {{"handle", AppHandle}}},
        {"save_token", S, {{"token", JsonValue}, {"handle", AppHandle}}},
        {"encrypt_secret", S, {{"secret", Text}}},
        {"decrypt_secret", S, {{"secret", Text}}},
        {"reset_creds", S, {{"projId", Text}}},
        {"store_creds", S,
            {{"projId", Text}, {"username", OptText}, {"password", OptText}, {"publicKeyFile", OptText},
                {"privateKeyFile", OptText}, {"passphrase", OptText}, {"apiToken", OptText},
                {"projectId", OptText}}},
        {"read_git_creds", S, {{"projId", Text}}},
        {"initialize_db", S, {{"projPath", Text}}},
        {"create_nodes", S, {{"projPath", Text}, {"nodeId", Text}, {"parentId", Text}}},
        {"delete_nodes", S, {{"projPath", Text}, {"id", Text}}},
        {"initial_nodes", S, {{"projPath", Text}}},
        {"initial_edges", S, {{"projPath", Text}}},
        {"find_functions", S, {{"projPath", Text}, {"name", Text}}},
        {"find_functions_in_files", S, {{"projPath", Text}, {"filePath", Text}}},
        {"delete_functions", S, {{"projPath", Text}, {"id", Text}}},
        {"update_node_values", S,
            {{"projPath", Text}, {"updateColumn", Text}, {"updateValue", Text}, {"nodeId", Text}}},
        {"update_fnnodes_by_id", S, {{"projPath", Text}, {"updatedParams", JsonMap}}},
        {"update_test_case_path", S, {{"projPath", Text}, {"newValue", Text}, {"nodeId", Text}}},
        {"update_node_parent_ids", S, {{"projPath", Text}, {"parentId", Text}, {"changeIds", TextList}}},
        {"get_file_tree", S,
            {{"dirPath", Text}, {"fileTypes", TextMap}, {"expandPreferences", TextList}, {"allowAllFiles", Flag},
                {"hideEmptyDir", Flag}, {"expandAll", Flag}}},
        {"search_text_in_files", S,
            {{"text", Text}, {"basePath", Text}, {"fileExtensions", TextList}, {"matchContent", Flag}}},
        {"save_csv_file", S, {{"content", Text}, {"isSample", Flag}}},
        {"get_kestrion_session_snapshot", S, {{"testSessionId", Text}, {"stepsLimit", OptU32}}},
        {"machine_info", S, {}},
        {"get_system_architecture", S, {}},
        {"kill_process_with_children", S, {{"pid", U32}}},
        {"reset_ping_values", S, {}},

        // Asynchronous commands, run as tasks on the shell runtime.
        {"proxy_request", A, {{"url", Text}}},
        {"get_candidate_fns", A,
            {{"projPath", Text}, {"testSteps", TextList}, {"syntaxPatterns", TextMap}, {"testCaseType", Text},
                {"pages", OptTextList}}},
        {"create_functions", A, {{"projPath", Text}, {"fnId", Text}, {"fnName", Text}}},
        {"create_initial_node", A, {{"projPath", Text}, {"nodeId", Text}, {"nodeName", Text}}},
        {"authenticate", A, {{"handle", AppHandle}}},
        {"ping", A, {{"allowRetry", Flag}, {"handle", AppHandle}}},
        {"log_out", A, {{"handle", AppHandle}}},
        {"download_file", A,
            {{"window", Window}, {"id", Text}, {"url", Text}, {"targetPath", Text}, {"sourceName", Text},
                {"targetName", Text}}},
        {"get_apps_from_device_cloud", A,
            {{"mobileOs", Text}, {"appName", Text}, {"cloudProvider", Text}, {"config", JsonValue}}},
        {"get_devices_from_device_cloud", A, {{"cloudProvider", Text}, {"config", JsonValue}, {"os", Text}}},
        {"upload_app_to_device_cloud", A,
            {{"filePath", Text}, {"mobileOs", Text}, {"appName", Text}, {"appVersion", Text},
                {"cloudProvider", Text}, {"config", JsonValue}}},
        {"delete_app_in_device_cloud", A, {{"cloudProvider", Text}, {"config", JsonValue}, {"mobileApp", JsonValue}}},
        {"create_jira_ticket", A, {{"data", JsonValue}, {"logFile", Text}}},
        {"find_git_repo", A, {{"projPath", Text}}},
        {"get_repo_branches", A, {{"repoPath", Text}}},
        {"get_repo_status", A, {{"repoPath", Text}}},
        {"get_commit_history", A, {{"repoPath", Text}}},
        {"find_current_branch", A, {{"repoPath", Text}}},
        {"abort_merge", A, {{"repoPath", Text}}},
        {"check_auth", A, {{"projId", Text}, {"repoPath", Text}}},
        {"create_branch", A, {{"repoPath", Text}, {"branchName", Text}}},
        {"create_commit", A, {{"repoPath", Text}, {"commitMessage", Text}}},
        {"continue_merge", A, {{"repoPath", Text}, {"commitMessage", Text}}},
        {"get_outgoing_commits", A, {{"repoPath", Text}, {"branchName", Text}}},
        {"checkout_branch", A, {{"repoPath", Text}, {"targetBranchName", Text}, {"targetBranchType", Text}}},
        {"git_show", A, {{"repoPath", Text}, {"filePath", Text}, {"option", Text}}},
        {"modify_file_status", A, {{"repoPath", Text}, {"filePath", Text}, {"action", Text}}},
        {"pull_changes", A, {{"projId", Text}, {"repoPath", Text}, {"branchName", Text}}},
        {"push_changes", A, {{"projId", Text}, {"repoPath", Text}, {"branchName", Text}}},
        {"get_prs", A, {{"projId", Text}, {"repoPath", Text}}},
        {"get_pr_files", A, {{"projId", Text}, {"repoPath", Text}, {"pullNumber", U64}}},
        {"get_file_from_branch", A, {{"projId", Text}, {"repoPath", Text}, {"branchName", Text}, {"filePath", Text}}},
        {"get_diff_from_branch_file", A,
            {{"projId", Text}, {"repoPath", Text}, {"head", Text}, {"base", Text}, {"filePath", Text}}},
    };
    return rows;
}

} // namespace

std::span<const CommandSpec> command_table() { return table(); }

const CommandSpec* find_command(std::string_view name)
{
    static const auto index = [] {
        std::unordered_map<std::string_view, const CommandSpec*> m;
        for (auto& row : table())
            m.emplace(row.name, &row);
        return m;
    }();
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

std::string_view arg_kind_name(ArgKind kind)
{
    switch (kind) {
    case Text:
        return "string";
    case Flag:
        return "bool";
    case U32:
        return "u32";
    case U64:
        return "u64";
    case OptText:
        return "option<string>";
    case OptU32:
        return "option<u32>";
    case TextList:
        return "vec<string>";
    case OptTextList:
        return "option<vec<string>>";
    case ArgKind::TextMap:
        return "map<string,string>";
    case ArgKind::JsonMap:
        return "map<string,json>";
    case JsonValue:
        return "json";
    case AppHandle:
        return "app_handle";
    case Window:
        return "window";
    }
    return "unknown";
}

Json describe_commands()
{
    Json out = Json::array();
    for (auto& row : table()) {
        Json args = Json::array();
        for (auto& arg : row.args)
            args.push_back(Json{{"name", arg.key}, {"kind", arg_kind_name(arg.kind)}});
        out.push_back(Json{{"name", row.name}, {"mode", row.mode == S ? "sync" : "async"}, {"args", std::move(args)}});
    }
    return out;
}

} // namespace kestrion
