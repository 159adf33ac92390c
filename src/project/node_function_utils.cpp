/*
 * Each command opens the project's database anew from its path, runs one operation of nodes_db and
 * answers with JSON, so nothing is shared between calls but the file. Write commands hand an error
 * back to the caller and answer null or a new row id, while the reading ones answer an empty array
 * when the database can't be opened or read. Graph nodes come from function rows joined to step
 * rows, and edges from the parent ids in the step rows alone. Tables are created by initialize_db,
 * initial_edges and initial_nodes, so one of these must have run before a write.
 */
#include "project/node_function_utils.hpp"

#include <limits>

namespace kestrion::node_function_utils {

using nodes_db::Database;
using nodes_db::FunctionNodes;
using nodes_db::TestStepNodes;

namespace {

    // Turns a write without a value into a JSON null, or passes its error text on.
    Result<Json> done(const Result<void>& r)
    {
        if (!r)
            return make_error(r.error());
        return Json(nullptr);
    }

    // The exact, case-sensitive name "Root" gets status "1", any other name "0". The file path
    // stays empty and the argument list is stored as an empty array.
    FunctionNodes new_function_row(const std::string& fn_id, const std::string& fn_name)
    {
        FunctionNodes f;
        f.node_id = fn_id;
        f.label = fn_name;
        f.status = fn_name == "Root" ? "1" : "0";
        return f;
    }

    // A failed query gives the same empty array as a query without rows, so callers can't tell the
    // two apart.
    template<typename T> Json json_list(const Result<std::vector<T>>& rows)
    {
        Json out = Json::array();
        if (rows)
            for (auto& r : *rows)
                out.push_back(r.to_json());
        return out;
    }

} // namespace

Json to_json(const Node& n)
{
    const Data& d = n.data;
    return Json { { "id", n.id }, { "type", n.type },
        { "position", Json { { "x", n.position.x }, { "y", n.position.y } } },
        { "data",
            Json { { "id", d.id }, { "label", d.label }, { "fn_id", d.fn_id }, { "node_id", d.node_id },
                { "parent_id", d.parent_id }, { "status", d.status }, { "file_path", d.file_path },
                { "function_arguments", d.function_arguments }, { "test_case_path", d.test_case_path },
                { "comment", d.comment } } } };
}

Json to_json(const Edge& e) { return Json { { "id", e.id }, { "source", e.source }, { "target", e.target } }; }

// One node per joined pair: a function used by two steps gives two nodes with different ids but
// the same fn_id and node_id. Positions stay at 0, 0.
std::vector<Node> build_nodes(const std::vector<std::pair<FunctionNodes, TestStepNodes>>& pairs)
{
    std::vector<Node> nodes;
    nodes.reserve(pairs.size());
    for (auto& [f, s] : pairs) {
        Node n;
        n.id = std::to_string(s.id);
        // SQLite gives the first row of an empty table the id 1, so the first step inserted
        // becomes the initial node.
        n.type = s.id == 1 ? "initialNode" : "customNode";
        n.data.id = n.id;
        n.data.label = f.label;
        n.data.fn_id = std::to_string(f.id);
        n.data.node_id = f.node_id;
        n.data.parent_id = s.parent_id;
        n.data.status = f.status;
        n.data.file_path = f.file_path;
        n.data.function_arguments = Json::array();
        for (auto& a : f.function_arguments)
            n.data.function_arguments.push_back(a);
        n.data.test_case_path = s.test_case_path;
        n.data.comment = s.comment;
        nodes.push_back(std::move(n));
    }
    return nodes;
}

// A step row with id 7 and parent_id "3" becomes the edge "3->7" from "3" to "7". The ids are the
// same texts that build_nodes puts in Node::id, which is how edges find their nodes.
std::vector<Edge> build_edges(const std::string& step_rows_json)
{
    std::vector<Edge> edges;
    auto rows = parse_json(step_rows_json);
    if (rows.is_discarded() || !rows.is_array())
        return edges;
    for (auto& row : rows) {
        // A missing key or a row that is no object gives a JSON null, which is dumped as the text
        // null.
        auto member = [&](const char* key) { return row.is_object() && row.contains(key) ? row[key] : Json(nullptr); };
        std::string parent = dump_json(member("parent_id"));
        // A text parent is dumped with its quotes, so they are cut off at both ends. An empty
        // parent dumps as two quotes and nothing else, finds no first character and becomes an
        // empty string.
        auto first = parent.find_first_not_of('"');
        parent = first == std::string::npos ? std::string()
                                            : parent.substr(first, parent.find_last_not_of('"') - first + 1);
        std::string id = dump_json(member("id"));
        edges.push_back(Edge { parent + "->" + id, parent, id });
    }
    return edges;
}

// Spaces are not skipped, so " 5" is refused, as is a sign on its own.
Result<std::int64_t> parse_id(std::string_view text)
{
    if (text.empty())
        return make_error("cannot parse integer from empty string");
    bool negative = false;
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
        if (text.size() == 1)
            return make_error("invalid digit found in string");
    }
    // Accumulated towards the sign so the minimum value fits; digits are checked as they come.
    std::int64_t value = 0;
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return make_error("invalid digit found in string");
        int d = c - '0';
        if (negative) {
            // The test comes before the multiplication because signed overflow is undefined.
            // Division rounds towards zero: at -922337203685477580 a next digit 8 still passes and
            // gives the minimum, while 9 makes the bound -922337203685477579 and is refused.
            if (value < (min + d) / 10)
                return make_error("number too small to fit in target type");
            value = value * 10 - d;
        } else {
            // The mirror case: after 922337203685477580 the digit 7 gives the maximum and 8 is
            // refused.
            if (value > (max - d) / 10)
                return make_error("number too large to fit in target type");
            value = value * 10 + d;
        }
    }
    return value;
}

// An error means the file could not be opened; create_tables reports a failing statement on stdout
// and the answer is still null.
Result<Json> initialize_db(const std::string& proj_path)
{
    auto db = TRY(nodes_db::open_db(proj_path));
    nodes_db::create_tables(db);
    return Json(nullptr);
}

// The path and comment of the new step start as empty strings, which the NOT NULL columns accept.
// The schema has no foreign key, so node_id is not checked against the function rows.
Result<Json> create_nodes(const std::string& proj_path, const std::string& node_id, const std::string& parent_id)
{
    auto db = TRY(nodes_db::open_db(proj_path));
    TestStepNodes s;
    s.parent_id = parent_id;
    s.function_node_id = node_id;
    auto id = TRY(TestStepNodes::insert(s, db));
    return Json(id);
}

// The id is compared with function_node_id, not with the step's own row id, so every step of that
// function goes.
Result<Json> delete_nodes(const std::string& proj_path, const std::string& id)
{
    auto db = TRY(nodes_db::open_db(proj_path));
    return done(TestStepNodes::remove(db, id));
}

Json initial_edges(const std::string& proj_path)
{
    Json out = Json::array();
    auto db = nodes_db::open_db(proj_path);
    if (!db)
        return out;
    nodes_db::create_tables(*db);
    auto text = TestStepNodes::read_all(*db);
    if (!text)
        return out;
    for (auto& e : build_edges(*text))
        out.push_back(to_json(e));
    return out;
}

// A step whose function row is gone yields no node here, though initial_edges still lists its
// edge.
Json initial_nodes(const std::string& proj_path)
{
    Json out = Json::array();
    auto db = nodes_db::open_db(proj_path);
    if (!db)
        return out;
    nodes_db::create_tables(*db);
    auto pairs = nodes_db::join_function_and_test_step_nodes(*db);
    if (!pairs)
        return out;
    for (auto& n : build_nodes(*pairs))
        out.push_back(to_json(n));
    return out;
}

Json find_functions(const std::string& proj_path, const std::string& name)
{
    auto db = nodes_db::open_db(proj_path);
    if (!db)
        return Json::array();
    return json_list(FunctionNodes::find_by_name(*db, name));
}

Json find_functions_in_files(const std::string& proj_path, const std::string& file_path)
{
    auto db = nodes_db::open_db(proj_path);
    if (!db)
        return Json::array();
    return json_list(FunctionNodes::functions_in_filepath(*db, file_path));
}

// The id is the function's node_id text. Its step rows stay in their table and merely drop out of
// the join.
Result<Json> delete_functions(const std::string& proj_path, const std::string& id)
{
    auto db = TRY(nodes_db::open_db(proj_path));
    return done(FunctionNodes::remove(db, id));
}

// The id is parsed before the column name is checked, so a malformed id is an error even when the
// column is unknown.
Result<Json> update_node_values(const std::string& proj_path, const std::string& update_column,
    const std::string& update_value, const std::string& node_id)
{
    auto db = TRY(nodes_db::open_db(proj_path));
    auto key = TRY(parse_id(node_id));
    // An unknown column name is refused without a word, as the interface expects.
    if (!nodes_db::is_step_column(update_column))
        return Json(nullptr);
    return done(TestStepNodes::update_params(db, update_column, update_value, "id", key));
}

Result<Json> update_fnnodes_by_id(const std::string& proj_path, const JsonMap& updated_params)
{
    auto db = TRY(nodes_db::open_db(proj_path));
    return done(FunctionNodes::update_by_id(db, updated_params));
}

Result<Json> update_test_case_path(
    const std::string& proj_path, const std::string& new_value, const std::string& node_id)
{
    auto db = TRY(nodes_db::open_db(proj_path));
    return done(TestStepNodes::update_test_case_path(db, new_value, node_id));
}

Result<Json> update_node_parent_ids(
    const std::string& proj_path, const std::string& parent_id, const std::vector<std::string>& change_ids)
{
    // The result of opening is looked at only after the ids are parsed, so a malformed id is
    // reported ahead of a failed open.
    auto db = nodes_db::open_db(proj_path);
    std::vector<std::int64_t> ids;
    ids.reserve(change_ids.size());
    for (auto& text : change_ids) {
        // One malformed id refuses the whole list before a row is changed.
        auto id = TRY(parse_id(text));
        ids.push_back(id);
    }
    if (!db)
        return make_error(db.error());
    return done(TestStepNodes::update_parent_ids(*db, parent_id, ids));
}

// A fn_id already in the table fails on its UNIQUE constraint, and that error is returned.
Result<Json> create_functions(const std::string& proj_path, const std::string& fn_id, const std::string& fn_name)
{
    auto db = TRY(nodes_db::open_db(proj_path));
    auto id = TRY(FunctionNodes::insert(new_function_row(fn_id, fn_name), db));
    return Json(id);
}

Result<Json> create_initial_node(const std::string& proj_path, const std::string& node_id, const std::string& node_name)
{
    auto db = TRY(nodes_db::open_db(proj_path));
    // Both rows or neither: a function row without its step row would block every retry.
    auto r = sqlite::in_transaction(db, [&]() -> Result<void> {
        TRY(FunctionNodes::insert(new_function_row(node_id, node_name), db));
        TestStepNodes s;
        // Row ids assigned by SQLite start at 1, so parent "0" names no inserted step and marks
        // the root.
        s.parent_id = "0";
        s.function_node_id = node_id;
        TRY(TestStepNodes::insert(s, db));
        return {};
    });
    return done(r);
}

} // namespace kestrion::node_function_utils
