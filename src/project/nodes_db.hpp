#pragma once

// The project's flow-graph database: file location, schema, row records and table access.
// Every operation works on a connection its caller opened; nothing is kept between calls.
#include "support/expected.hpp"
#include "support/json.hpp"
#include "support/sqlite.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrion::nodes_db {

using sqlite::Database;

// projPath joined with "./database.db", the "./" kept as it is.
std::string get_db_path(const std::string& proj_path);

// Read-write, created when missing, 5000 ms busy wait.
Result<Database> open_db(const std::string& proj_path);

// Creates both tables when missing; a failing statement is printed on stdout, not returned.
void create_tables(Database& db);

struct FunctionNodes {
    std::int64_t id = 0;
    std::string node_id;
    std::string label;
    std::string file_path;
    std::string status;
    std::vector<Json> function_arguments;

    Json to_json() const;

    static Result<std::vector<FunctionNodes>> find_by_name(Database& db, const std::string& name);
    // Rows of the page at `path`: file_path equal to it or below it (" > " next); all for "".
    static Result<std::vector<FunctionNodes>> functions_in_filepath(Database& db, const std::string& path);
    static Result<void> update_by_id(Database& db, const JsonMap& params);
    static Result<void> remove(Database& db, const std::string& node_id);
    static Result<std::int64_t> insert(const FunctionNodes& row, Database& db);
};

struct TestStepNodes {
    std::int64_t id = 0;
    std::string parent_id;
    std::string function_node_id;
    std::string test_case_path;
    std::string comment;

    Json to_json() const;

    static Result<void> update_params(Database& db, const std::string& column, const std::string& value,
        const std::string& key_column, std::int64_t key);
    static Result<void> update_parent_ids(
        Database& db, const std::string& parent_id, const std::vector<std::int64_t>& ids);
    static Result<void> update_test_case_path(
        Database& db, const std::string& path, const std::string& function_node_id);
    static Result<void> remove(Database& db, const std::string& function_node_id);
    static Result<std::int64_t> insert(const TestStepNodes& row, Database& db);
    // Compact JSON text of every step row.
    static Result<std::string> read_all(Database& db);
    static Result<std::vector<TestStepNodes>> read_rows(Database& db);
};

Result<std::vector<std::pair<FunctionNodes, TestStepNodes>>> join_function_and_test_step_nodes(Database& db);

// The columns of test_step_nodes, the only names update_params accepts.
bool is_step_column(std::string_view name);

// Stored argument text as a list; anything but a JSON array reads as an empty list.
std::vector<Json> parse_arguments(std::string_view text);

} // namespace kestrion::nodes_db
