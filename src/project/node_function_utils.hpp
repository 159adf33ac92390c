/*
 * Commands take a project path and plain texts and answer with JSON, building the graph records
 * below on the way out. Those returning a Result report failures, while those returning bare Json
 * answer an empty array instead. build_nodes and build_edges work on data already read and need no
 * database.
 */
#pragma once

// The flow-graph commands behind the whiteboard and the records they answer with.
#include "project/nodes_db.hpp"
#include "support/expected.hpp"
#include "support/json.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrion::node_function_utils {

// Not read from the database; both values keep their zeros in build_nodes.
struct Position {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// One step row merged with the function row it refers to.
struct Data {
    std::string id;
    std::string label;
    // The function row's integer key as text, whereas node_id is that row's unique text key.
    std::string fn_id;
    std::string node_id;
    // Row id of the parent step, taken from the step row.
    std::string parent_id;
    std::string status;
    std::string file_path;
    Json function_arguments;
    std::string test_case_path;
    std::string comment;
};

struct Node {
    std::string id;
    std::string type;
    Position position;
    Data data;
};

// Source and target are step row ids as text, matching Node::id.
struct Edge {
    std::string id;
    std::string source;
    std::string target;
};

Json to_json(const Node& n);
Json to_json(const Edge& e);

std::vector<Node> build_nodes(const std::vector<std::pair<nodes_db::FunctionNodes, nodes_db::TestStepNodes>>& pairs);
// From the JSON text of all step rows; anything but an array gives no edges.
std::vector<Edge> build_edges(const std::string& step_rows_json);

// An optional sign and ASCII digits in the signed 64-bit range; refusal texts as the
// interface knows them.
Result<std::int64_t> parse_id(std::string_view text);

Result<Json> initialize_db(const std::string& proj_path);
Result<Json> create_nodes(const std::string& proj_path, const std::string& node_id, const std::string& parent_id);
// Takes the function's node_id text, not a step row id.
Result<Json> delete_nodes(const std::string& proj_path, const std::string& id);
Json initial_edges(const std::string& proj_path);
Json initial_nodes(const std::string& proj_path);
Json find_functions(const std::string& proj_path, const std::string& name);
Json find_functions_in_files(const std::string& proj_path, const std::string& file_path);
Result<Json> delete_functions(const std::string& proj_path, const std::string& id);
// Here node_id is the step's row id and must pass parse_id.
Result<Json> update_node_values(const std::string& proj_path, const std::string& update_column,
    const std::string& update_value, const std::string& node_id);
Result<Json> update_fnnodes_by_id(const std::string& proj_path, const JsonMap& updated_params);
// Here node_id is the function's text key, so each step of that function changes.
Result<Json> update_test_case_path(
    const std::string& proj_path, const std::string& new_value, const std::string& node_id);
// The change_ids are step row ids.
Result<Json> update_node_parent_ids(
    const std::string& proj_path, const std::string& parent_id, const std::vector<std::string>& change_ids);
Result<Json> create_functions(const std::string& proj_path, const std::string& fn_id, const std::string& fn_name);
Result<Json> create_initial_node(
    const std::string& proj_path, const std::string& node_id, const std::string& node_name);

} // namespace kestrion::node_function_utils
