/*
 * Binds command names to lambdas that read their arguments by key and pass them on to
 * node_function_utils, fileutils or kestrion_db. The lambdas capture nothing and ignore the call
 * context, so what a command needs must arrive in its arguments. Some results go back as received,
 * others are turned into Json here first.
 */
#include "command/registry.hpp"
#include "project/fileutils.hpp"
#include "project/kestrion_db.hpp"
#include "project/node_function_utils.hpp"

namespace kestrion {

void register_project_data_bodies(BodyRegistry& r)
{
    namespace nf = node_function_utils;
    using C = const CallContext&;

    r.add("initialize_db", [](const Args& a, C) { return nf::initialize_db(a.text("projPath")); });
    // Arguments are looked up by key but passed on by position. These three are all read with
    // text(), so swapping two of them would still compile.
    r.add("create_nodes", [](const Args& a, C) {
        return nf::create_nodes(a.text("projPath"), a.text("nodeId"), a.text("parentId"));
    });
    r.add("delete_nodes", [](const Args& a, C) { return nf::delete_nodes(a.text("projPath"), a.text("id")); });
    r.add("initial_nodes", [](const Args& a, C) -> Result<Json> { return nf::initial_nodes(a.text("projPath")); });
    r.add("initial_edges", [](const Args& a, C) -> Result<Json> { return nf::initial_edges(a.text("projPath")); });
    r.add("find_functions",
        [](const Args& a, C) -> Result<Json> { return nf::find_functions(a.text("projPath"), a.text("name")); });
    r.add("find_functions_in_files", [](const Args& a, C) -> Result<Json> {
        return nf::find_functions_in_files(a.text("projPath"), a.text("filePath"));
    });
    r.add("delete_functions", [](const Args& a, C) { return nf::delete_functions(a.text("projPath"), a.text("id")); });
    r.add("update_node_values", [](const Args& a, C) {
        return nf::update_node_values(a.text("projPath"), a.text("updateColumn"), a.text("updateValue"), a.text("nodeId"));
    });
    r.add("update_fnnodes_by_id", [](const Args& a, C) {
        return nf::update_fnnodes_by_id(a.text("projPath"), a.json_map("updatedParams"));
    });
    r.add("update_test_case_path", [](const Args& a, C) {
        return nf::update_test_case_path(a.text("projPath"), a.text("newValue"), a.text("nodeId"));
    });
    r.add("update_node_parent_ids", [](const Args& a, C) {
        return nf::update_node_parent_ids(a.text("projPath"), a.text("parentId"), a.list("changeIds"));
    });
    r.add("create_functions", [](const Args& a, C) {
        return nf::create_functions(a.text("projPath"), a.text("fnId"), a.text("fnName"));
    });
    r.add("create_initial_node", [](const Args& a, C) {
        return nf::create_initial_node(a.text("projPath"), a.text("nodeId"), a.text("nodeName"));
    });

    r.add("get_file_tree", [](const Args& a, C) -> Result<Json> {
        return fileutils::get_file_tree(a.text("dirPath"), a.text_map("fileTypes"), a.list("expandPreferences"),
            a.flag("allowAllFiles"), a.flag("hideEmptyDir"), a.flag("expandAll"))
            .to_json();
    });
    r.add("search_text_in_files", [](const Args& a, C) -> Result<Json> {
        // Starting from an explicit array means a search without hits still returns a list.
        Json out = Json::array();
        for (auto& p : fileutils::search_text_in_files(
                 a.text("text"), a.text("basePath"), a.list("fileExtensions"), a.flag("matchContent")))
            out.push_back(std::move(p));
        return out;
    });
    r.add("save_csv_file", [](const Args& a, C) -> Result<Json> {
        // This r hides the registry's name; the lambda captures nothing, so the registry is out of
        // reach anyway.
        auto r = fileutils::save_csv_file(a.text("content"), a.flag("isSample"));
        if (!r)
            return make_error(r.error());
        // The two returns differ in type, so the lambda needs its declared Result<Json> to accept
        // both.
        return Json(*r);
    });
    r.add("get_kestrion_session_snapshot", [](const Args& a, C) -> Result<Json> {
        auto snap = kestrion_db::get_kestrion_session_snapshot(a.text("testSessionId"), a.opt_u32("stepsLimit"));
        // The error is tested before to_json, since snap holds a snapshot only on success.
        if (!snap)
            return make_error(snap.error());
        return snap->to_json();
    });
}

} // namespace kestrion
