/*
 * Rows travel between two SQLite tables and plain records: reads go through read_rows_of with a
 * row reader, and most writes through run_with_texts, which binds their values as text. Step rows
 * point at function rows by the text node_id, and at their parent step by a row id kept as text.
 * Readers take columns by position, so the order in the CREATE statements, the SELECT lists and
 * the readers must stay the same. Column names can't be bound as parameters, so they are checked
 * against fixed lists before they enter a statement.
 */
#include "project/nodes_db.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fmt/format.h>
#include <initializer_list>
#include <sqlite3.h>

namespace kestrion::nodes_db {

namespace {

    // INTEGER PRIMARY KEY makes id the rowid itself, which is why last_insert_rowid returns it
    // after an insert. IF NOT EXISTS leaves an older table as it is, so a column added here does
    // not reach existing databases.
    constexpr const char* kCreateFunctionNodes = "CREATE TABLE IF NOT EXISTS function_nodes ("
                                                 "id INTEGER PRIMARY KEY, "
                                                 "node_id TEXT NOT NULL UNIQUE, "
                                                 "label TEXT NOT NULL, "
                                                 "file_path TEXT NOT NULL, "
                                                 "status TEXT NOT NULL, "
                                                 "function_arguments TEXT NOT NULL)";

    // One function can have many steps, so function_node_id is not unique.
    constexpr const char* kCreateTestStepNodes = "CREATE TABLE IF NOT EXISTS test_step_nodes ("
                                                 "id INTEGER PRIMARY KEY, "
                                                 "parent_id TEXT, "
                                                 "function_node_id TEXT NOT NULL, "
                                                 "test_case_path TEXT NOT NULL, "
                                                 "comment TEXT NOT NULL)";

    // Same order as the table's columns, so read_function serves both this list and the fn.* of
    // the join.
    constexpr const char* kSelectFunctions
        = "SELECT id, node_id, label, file_path, status, function_arguments FROM function_nodes";

    // Flushed at once, so a reader on a pipe sees the line without waiting for the buffer to fill.
    void print_line(const std::string& line)
    {
        std::fputs((line + "\n").c_str(), stdout);
        std::fflush(stdout);
    }

    // An integer id at `first`, then one text per target in the following columns.
    Result<void> read_id_and_texts(
        const sqlite::Statement& st, int first, std::int64_t& id, std::initializer_list<std::string*> texts)
    {
        auto v = TRY(st.get_int64(first));
        id = v;
        int col = first + 1;
        // The pointers follow the column order; the first column that can't be read ends the whole
        // row with its error.
        for (auto* target : texts) {
            auto t = TRY(st.get_text(col++));
            *target = std::move(t);
        }
        return {};
    }

    // Columns `first` .. `first + 5` of a row as a function row.
    Result<FunctionNodes> read_function(const sqlite::Statement& st, int first)
    {
        FunctionNodes f;
        std::string args;
        TRY(read_id_and_texts(st, first, f.id, { &f.node_id, &f.label, &f.file_path, &f.status, &args }));
        // Malformed argument text does not fail the row; it reads as an empty list.
        f.function_arguments = parse_arguments(args);
        return f;
    }

    Result<TestStepNodes> read_step(const sqlite::Statement& st, int first)
    {
        TestStepNodes s;
        TRY(read_id_and_texts(st, first, s.id, { &s.parent_id, &s.function_node_id, &s.test_case_path, &s.comment }));
        return s;
    }

    // Prepares, binds the texts as ?1.., and reads every row with `read`; all or nothing.
    template<typename Row, typename Read>
    Result<std::vector<Row>> read_rows_of(
        Database& db, const std::string& sql, const std::vector<std::string>& params, Read read)
    {
        auto st = TRY(db.prepare(sql));
        // SQLite numbers parameters from 1, so params[0] goes to ?1.
        for (std::size_t i = 0; i < params.size(); ++i)
            TRY(st.bind_text(static_cast<int>(i + 1), params[i]));
        std::vector<Row> rows;
        for (;;) {
            auto more = st.step();
            if (!more)
                return make_error(more.error());
            // False from step means that no row is left.
            if (!*more)
                return rows;
            // An error in one row drops the rows gathered so far.
            auto row = TRY(read(st));
            rows.push_back(std::move(row));
        }
    }

    // Numbers arrive as text too. Comparing such a text with an INTEGER column makes SQLite
    // convert it first, so the text 7 finds id 7.
    Result<void> run_with_texts(Database& db, const std::string& sql, const std::vector<std::string>& params)
    {
        auto st = TRY(db.prepare(sql));
        for (std::size_t i = 0; i < params.size(); ++i)
            if (auto b = st.bind_text(static_cast<int>(i + 1), params[i]); !b)
                return b;
        return st.run();
    }

    // A JSON string gives its bare characters, other values their JSON text: 3 becomes 3, and a
    // list keeps its brackets, which is the form function_arguments is stored in.
    std::string value_text(const Json& v) { return v.is_string() ? v.get<std::string>() : dump_json(v); }

    // The id is absent, so update_by_id can't change a row's key.
    constexpr std::array<std::string_view, 5> kFunctionColumns { "label", "status", "node_id", "file_path",
        "function_arguments" };
    constexpr std::array<std::string_view, 5> kStepColumns { "id", "parent_id", "function_node_id", "test_case_path",
        "comment" };

    template<std::size_t N> bool allowed(const std::array<std::string_view, N>& list, std::string_view name)
    {
        return std::find(list.begin(), list.end(), name) != list.end();
    }

} // namespace

bool is_step_column(std::string_view name) { return allowed(kStepColumns, name); }

// "/p" and "/p/" both give "/p/./database.db", and an empty path gives "./database.db" in the
// working directory.
std::string get_db_path(const std::string& proj_path)
{
    if (proj_path.empty() || proj_path.back() == '/')
        return proj_path + "./database.db";
    return proj_path + "/./database.db";
}

// NOMUTEX turns off SQLite's lock on the connection, so one Database must not be used by two
// threads at once.
Result<Database> open_db(const std::string& proj_path)
{
    return Database::open(
        get_db_path(proj_path), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, 5000);
}

void create_tables(Database& db)
{
    auto r = db.exec(kCreateFunctionNodes);
    // The second table is tried only when the first statement succeeded, so at most one failure is
    // printed.
    if (r)
        r = db.exec(kCreateTestStepNodes);
    if (!r)
        print_line(fmt::format("SqliteFailure: {}", r.error()));
}

std::vector<Json> parse_arguments(std::string_view text)
{
    auto j = parse_json(text);
    if (j.is_discarded() || !j.is_array())
        return {};
    return std::vector<Json>(j.begin(), j.end());
}

// The arguments go out as a JSON array, not as the text stored in the column.
Json FunctionNodes::to_json() const
{
    Json args = Json::array();
    for (auto& a : function_arguments)
        args.push_back(a);
    return Json { { "id", id }, { "node_id", node_id }, { "label", label }, { "file_path", file_path },
        { "status", status }, { "function_arguments", std::move(args) } };
}

// build_edges reads id and parent_id from this object: the first is a number, the second a text.
Json TestStepNodes::to_json() const
{
    return Json { { "id", id }, { "parent_id", parent_id }, { "function_node_id", function_node_id },
        { "test_case_path", test_case_path }, { "comment", comment } };
}

Result<std::vector<FunctionNodes>> FunctionNodes::find_by_name(Database& db, const std::string& name)
{
    return read_rows_of<FunctionNodes>(db, std::string(kSelectFunctions) + " WHERE file_path = ?1", { name },
        [](const sqlite::Statement& st) { return read_function(st, 0); });
}

Result<std::vector<FunctionNodes>> FunctionNodes::functions_in_filepath(Database& db, const std::string& path)
{
    // A literal, case-sensitive match that stops at a name boundary: LIKE would treat "_" and
    // "%" as wildcards, fold case, and let "auth > login" take the rows of "auth > login2".
    if (path.empty())
        return read_rows_of<FunctionNodes>(
            db, kSelectFunctions, {}, [](const sqlite::Statement& st) { return read_function(st, 0); });
    // The added " > " makes the prefix end at a separator: "auth > login" takes "auth > login >
    // submit" but not "auth > login2". As BLOBs both sides are measured and compared in bytes, so
    // substr cuts at the length of the bound prefix.
    return read_rows_of<FunctionNodes>(db,
        std::string(kSelectFunctions)
            + " WHERE file_path = ?1 OR substr(CAST(file_path AS BLOB), 1, length(CAST(?2 AS BLOB))) = CAST(?2 AS "
              "BLOB)",
        { path, path + " > " }, [](const sqlite::Statement& st) { return read_function(st, 0); });
}

// Expects fn_id plus at least one column to set. A missing id, nothing to set or an unknown column
// leaves the table alone and still counts as success.
Result<void> FunctionNodes::update_by_id(Database& db, const JsonMap& params)
{
    auto fn = std::find_if(params.begin(), params.end(), [](auto& p) { return p.first == "fn_id"; });
    if (fn == params.end()) {
        print_line("No id is provided");
        return {};
    }
    // The id is expected as a JSON number: 7 dumps to 7, whereas a string would keep its quotes
    // and match no row.
    std::string id_text = dump_json(fn->second);
    std::vector<std::pair<std::string, std::string>> sets;
    for (auto& [key, value] : params)
        if (key != "fn_id")
            sets.emplace_back(key, value_text(value));
    if (sets.empty())
        return {};
    // Names are checked before the statement is built, so one unknown name refuses the whole
    // update and the good columns are not written either.
    for (auto& [key, _] : sets)
        if (!allowed(kFunctionColumns, key)) {
            print_line(fmt::format("Invalid column name: {}", key));
            return {};
        }
    std::string pieces;
    std::vector<std::string> values;
    // With label and status this builds "label = ?1, status = ?2", and the id follows as ?3. The
    // values are pushed in the same order as their numbers.
    for (std::size_t k = 0; k < sets.size(); ++k) {
        pieces += fmt::format("{}{} = ?{}", k ? ", " : "", sets[k].first, k + 1);
        values.push_back(sets[k].second);
    }
    values.push_back(id_text);
    return run_with_texts(
        db, fmt::format("UPDATE function_nodes SET {} WHERE id = ?{}", pieces, sets.size() + 1), values);
}

// Deleting a node_id that isn't there changes nothing and is no error.
Result<void> FunctionNodes::remove(Database& db, const std::string& node_id)
{
    return run_with_texts(db, "DELETE FROM function_nodes WHERE node_id = ?1", { node_id });
}

// The id in the row is ignored; SQLite assigns one. A node_id already present fails on the UNIQUE
// constraint.
Result<std::int64_t> FunctionNodes::insert(const FunctionNodes& row, Database& db)
{
    Json args = Json::array();
    for (auto& a : row.function_arguments)
        args.push_back(a);
    auto r = run_with_texts(db,
        "INSERT INTO function_nodes (node_id, label, file_path, status, function_arguments) VALUES (?1, ?2, ?3, ?4, "
        "?5)",
        { row.node_id, row.label, row.file_path, row.status, dump_json(args) });
    if (!r)
        return make_error(r.error());
    // The value belongs to the connection's latest insert, so it must be read before another one
    // runs.
    return db.last_insert_rowid();
}

// Unlike update_by_id, an unknown column is returned as an error here. Both names go into the
// statement text, so both are checked.
Result<void> TestStepNodes::update_params(
    Database& db, const std::string& column, const std::string& value, const std::string& key_column, std::int64_t key)
{
    for (auto* name : { &column, &key_column })
        if (!allowed(kStepColumns, *name))
            return make_error(fmt::format("Invalid column name: {}", *name));
    auto st = TRY(db.prepare(fmt::format("UPDATE test_step_nodes SET {} = ?1 WHERE {} = ?2", column, key_column)));
    if (auto b = st.bind_text(1, value); !b)
        return b;
    if (auto b = st.bind_int64(2, key); !b)
        return b;
    return st.run();
}

// A bare "?" takes the number after the highest one used so far. Ids 4 and 9 give "IN (?,?)" after
// ?1, so the parent is bound first, then 4 as ?2 and 9 as ?3. An empty list gives "IN ()", which
// SQLite accepts and which matches no row. The list is also bound by SQLite's limit on parameters
// per statement.
Result<void> TestStepNodes::update_parent_ids(
    Database& db, const std::string& parent_id, const std::vector<std::int64_t>& ids)
{
    std::string list;
    std::vector<std::string> values { parent_id };
    for (std::size_t i = 0; i < ids.size(); ++i) {
        list += i ? ",?" : "?";
        values.push_back(std::to_string(ids[i]));
    }
    return run_with_texts(db, fmt::format("UPDATE test_step_nodes SET parent_id = ?1 WHERE id IN ({})", list), values);
}

// Changes every step that uses the function.
Result<void> TestStepNodes::update_test_case_path(
    Database& db, const std::string& path, const std::string& function_node_id)
{
    return run_with_texts(
        db, "UPDATE test_step_nodes SET test_case_path = ?1 WHERE function_node_id = ?2", { path, function_node_id });
}

Result<void> TestStepNodes::remove(Database& db, const std::string& function_node_id)
{
    return run_with_texts(db, "DELETE FROM test_step_nodes WHERE function_node_id = ?1", { function_node_id });
}

Result<std::int64_t> TestStepNodes::insert(const TestStepNodes& row, Database& db)
{
    auto r = run_with_texts(db,
        "INSERT INTO test_step_nodes (parent_id, function_node_id, test_case_path, comment) VALUES (?1, ?2, ?3, ?4)",
        { row.parent_id, row.function_node_id, row.test_case_path, row.comment });
    if (!r)
        return make_error(r.error());
    return db.last_insert_rowid();
}

Result<std::vector<TestStepNodes>> TestStepNodes::read_rows(Database& db)
{
    // The star relies on the table's order: id, parent_id, function_node_id, test_case_path,
    // comment.
    return read_rows_of<TestStepNodes>(
        db, "SELECT * FROM test_step_nodes", {}, [](const sqlite::Statement& st) { return read_step(st, 0); });
}

Result<std::string> TestStepNodes::read_all(Database& db)
{
    auto rows = TRY(read_rows(db));
    Json list = Json::array();
    for (auto& r : rows)
        list.push_back(r.to_json());
    return dump_json(list);
}

Result<std::vector<std::pair<FunctionNodes, TestStepNodes>>> join_function_and_test_step_nodes(Database& db)
{
    using Pair = std::pair<FunctionNodes, TestStepNodes>;
    // The inner join leaves out steps without a function row and functions without a step. No
    // order is asked for, so callers must not rely on one.
    return read_rows_of<Pair>(db,
        "SELECT fn.*, tsn.* FROM function_nodes fn INNER JOIN test_step_nodes tsn ON fn.node_id = tsn.function_node_id",
        {}, [](const sqlite::Statement& st) -> Result<Pair> {
            auto f = TRY(read_function(st, 0));
            // The six columns of function_nodes fill 0 to 5, so the step starts at 6. A column
            // added to that table moves this number.
            auto s = TRY(read_step(st, 6));
            return Pair { std::move(f), std::move(s) };
        });
}

} // namespace kestrion::nodes_db
