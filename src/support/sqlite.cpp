/*
 * Wraps SQLite calls so that connections and statements are released automatically and failures
 * come back as values with SQLite's own message. Work flows from Database::open to prepare, then
 * through binding, step and the column readers of the Statement; reset starts the next round. The
 * message belongs to the connection and not to the call that failed, so it is copied right after a
 * failure, before another call can replace it.
 */
#include "support/sqlite.hpp"

#include "support/utf8.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

namespace kestrion::sqlite {

namespace {
    // Readers scan on several connections at once; SQLite's allocation statistics, which nothing
    // here reads, would make every allocation of every thread take one global lock. Set before
    // SQLite's first use, which is what this initialiser runs ahead of.
    [[maybe_unused]] const int g_memory_statistics_off = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

std::string_view column_type_name(ColumnType t)
{
    switch (t) {
    case ColumnType::Integer:
        return "Integer";
    case ColumnType::Float:
        return "Real";
    case ColumnType::Text:
        return "Text";
    case ColumnType::Blob:
        return "Blob";
    case ColumnType::Null:
        break;
    }
    return "Null";
}

void Statement::Finalize::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
// sqlite3_close_v2 puts off the real close until the last statement is finalized, so a Statement
// may outlive the Database it came from.
void Database::Close::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

Statement::Statement(sqlite3_stmt* stmt)
    : m_stmt(stmt)
{
}

std::string Statement::error_text() const { return utf8::lossy(sqlite3_errmsg(sqlite3_db_handle(m_stmt.get()))); }

Result<void> Statement::bind_text(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so value may go away before
    // step runs. Parameter indexes start at 1, unlike column indexes, which start at 0.
    if (sqlite3_bind_text(m_stmt.get(), index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT)
        != SQLITE_OK)
        return make_error(error_text());
    return {};
}

Result<void> Statement::bind_int64(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_stmt.get(), index, value) != SQLITE_OK)
        return make_error(error_text());
    return {};
}

Result<bool> Statement::step()
{
    int rc = sqlite3_step(m_stmt.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    return make_error(error_text());
}

Result<void> Statement::run()
{
    for (;;) {
        auto r = step();
        if (!r)
            return make_error(r.error());
        if (!*r)
            return {};
    }
}

void Statement::reset()
{
    // The result can be dropped: it repeats an error that step has already reported. Bindings
    // survive sqlite3_reset, so they are cleared separately, and a parameter not bound again is
    // then NULL instead of the previous round's value.
    sqlite3_reset(m_stmt.get());
    sqlite3_clear_bindings(m_stmt.get());
}

int Statement::column_count() const { return sqlite3_column_count(m_stmt.get()); }

ColumnType Statement::column_type(int col) const
{
    switch (sqlite3_column_type(m_stmt.get(), col)) {
    case SQLITE_INTEGER:
        return ColumnType::Integer;
    case SQLITE_FLOAT:
        return ColumnType::Float;
    case SQLITE_TEXT:
        return ColumnType::Text;
    case SQLITE_BLOB:
        return ColumnType::Blob;
    default:
        return ColumnType::Null;
    }
}

std::string Statement::column_name(int col) const
{
    const char* n = sqlite3_column_name(m_stmt.get(), col);
    return n ? utf8::lossy(n) : std::string();
}

std::int64_t Statement::column_int64(int col) const { return sqlite3_column_int64(m_stmt.get(), col); }

std::string Statement::column_text(int col) const
{
    // The text is fetched before its size because sqlite3_column_text may convert the value, and
    // sqlite3_column_bytes then counts the converted form. A null pointer, as for SQL NULL,
    // becomes an empty string.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), col));
    if (!p)
        return {};
    std::string_view raw(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt.get(), col)));
    return utf8::is_valid(raw) ? std::string(raw) : utf8::lossy(raw);
}

std::string Statement::type_error(int col) const
{
    return fmt::format(
        "Invalid column type {} at index: {}, name: {}", column_type_name(column_type(col)), col, column_name(col));
}

Result<std::int64_t> Statement::get_int64(int col) const
{
    // Checked before the read because sqlite3_column_int64 converts silently: the text '12' would
    // come back as 12 instead of the type error.
    if (column_type(col) != ColumnType::Integer)
        return make_error(type_error(col));
    return column_int64(col);
}

Result<std::string> Statement::get_text(int col) const
{
    if (column_type(col) != ColumnType::Text)
        return make_error(type_error(col));
    return column_text(col);
}

Result<std::optional<std::string>> Statement::get_opt_text(int col) const
{
    auto t = column_type(col);
    if (t == ColumnType::Null)
        return std::optional<std::string>();
    if (t != ColumnType::Text)
        return make_error(type_error(col));
    return std::optional<std::string>(column_text(col));
}

Result<Database> Database::open(const std::string& path, int flags, int busy_timeout_ms)
{
    // This SQLite is built with URI names on globally, so leaving out SQLITE_OPEN_URI is not
    // enough; "./file:..." names the same file and is never parsed as a URI.
    std::string name = path.rfind("file:", 0) == 0 ? "./" + path : path;
    sqlite3* raw = nullptr;
    // SQLite normally hands back a handle even when opening fails, so db takes ownership before rc
    // is checked and the early return closes it. The handle is null only when memory for it ran
    // out, and the text then comes from rc.
    int rc = sqlite3_open_v2(name.c_str(), &raw, flags & ~SQLITE_OPEN_URI, nullptr);
    Database db;
    db.m_db.reset(raw);
    if (rc != SQLITE_OK) {
        std::string msg = raw ? utf8::lossy(sqlite3_errmsg(raw)) : std::string(sqlite3_errstr(rc));
        return make_error(msg);
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, busy_timeout_ms);
    return db;
}

Result<Statement> Database::prepare(std::string_view sql)
{
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement in sql is compiled, as the tail pointer is not requested; a text
    // with several statements belongs in exec.
    if (sqlite3_prepare_v2(m_db.get(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return make_error(error_text());
    }
    return Statement(stmt);
}

Result<void> Database::exec(const char* sql)
{
    if (sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return make_error(error_text());
    return {};
}

std::int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(m_db.get()); }

std::string Database::error_text() const { return utf8::lossy(sqlite3_errmsg(m_db.get())); }

} // namespace kestrion::sqlite
