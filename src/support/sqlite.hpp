#pragma once

// A small RAII layer over the SQLite C API: one owner per connection and per statement,
// errors as values carrying the library's message.
#include "support/expected.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrion::sqlite {

enum class ColumnType { Integer, Float, Text, Blob, Null };

std::string_view column_type_name(ColumnType t);

class Statement {
public:
    Statement() = default;
    explicit Statement(sqlite3_stmt* stmt);

    Result<void> bind_text(int index, std::string_view value);
    Result<void> bind_int64(int index, std::int64_t value);

    // True when a row is ready, false when the statement is done.
    Result<bool> step();
    // Steps until done, for statements that return no rows.
    Result<void> run();
    // Ready to run again with new bindings.
    void reset();

    int column_count() const;
    ColumnType column_type(int col) const;
    std::string column_name(int col) const;
    std::int64_t column_int64(int col) const;
    // Column text with invalid UTF-8 replaced, so stored bytes never abort a read.
    std::string column_text(int col) const;

    // Typed reads that refuse a value of another storage class, as a strict reader would.
    Result<std::int64_t> get_int64(int col) const;
    Result<std::string> get_text(int col) const;
    Result<std::optional<std::string>> get_opt_text(int col) const;

private:
    std::string error_text() const;
    std::string type_error(int col) const;

    struct Finalize {
        void operator()(sqlite3_stmt* s) const;
    };
    std::unique_ptr<sqlite3_stmt, Finalize> m_stmt;
};

class Database {
public:
    // Opens with the given flags (SQLITE_OPEN_*), extended result codes on and the busy wait
    // set. URI interpretation is never used: a name that SQLite would read as a URI is
    // passed as a plain relative path instead.
    static Result<Database> open(const std::string& path, int flags, int busy_timeout_ms);

    Result<Statement> prepare(std::string_view sql);
    Result<void> exec(const char* sql);
    std::int64_t last_insert_rowid() const;
    std::string error_text() const;
    sqlite3* handle() const { return m_db.get(); }

private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Close> m_db;
};

// Runs `work` inside BEGIN IMMEDIATE ... COMMIT; rolls back when it or the commit fails.
template<typename F> Result<void> in_transaction(Database& db, F&& work)
{
    if (auto r = db.exec("BEGIN IMMEDIATE"); !r)
        return r;
    auto result = work();
    if (result) {
        result = db.exec("COMMIT");
        if (result)
            return result;
    }
    (void)db.exec("ROLLBACK");
    return result;
}

} // namespace kestrion::sqlite
