#include "project/kestrion_db.hpp"

#include "support/dirs.hpp"
#include "support/sqlite.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <map>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kestrion::kestrion_db {

namespace {

    // Without indexes every look at a table is a full scan, so the session's steps and their
    // validations are copied once into temporary tables that all three queries read; the actions
    // are scanned once. The copies keep the columns' affinities, so every comparison is as on the
    // originals. The latest validation of a step is the one with the greatest created_at, null
    // matching null.
    constexpr const char* kSessionStepsSql = R"(
CREATE TEMP TABLE session_steps AS
    SELECT id, browser_session_id, step_number, type, thinking, evaluation_previous_goal, created_at
    FROM AgentStep
    WHERE browser_session_id IN (SELECT id FROM BrowserSession WHERE test_session_id = ?1))";

    // The same through a hash of the test session's browser session ids (see below).
    constexpr const char* kHashedSessionStepsSql = R"(
CREATE TEMP TABLE session_steps AS
    SELECT id, browser_session_id, step_number, type, thinking, evaluation_previous_goal, created_at
    FROM AgentStep
    WHERE kestrion_browser_session(browser_session_id))";

    constexpr const char* kSessionValidationsSql = R"(
CREATE TEMP TABLE session_validations AS
    SELECT agent_step_id, status, actual_result, created_at FROM AgentStepValidation
    WHERE agent_step_id IN (SELECT id FROM temp.session_steps))";

    // The same with a step's membership told by a hash of the session's step ids: a scan of every
    // row spends most of its time on the membership tests. Used when the columns compare as plain
    // bytes (text affinity, binary collation), where the hash agrees with IN.
    constexpr const char* kHashedValidationsSql = R"(
CREATE TEMP TABLE session_validations AS
    SELECT agent_step_id, status, actual_result, created_at FROM AgentStepValidation
    WHERE kestrion_session_step(agent_step_id))";

    // The step results over the session's copied steps; `member` tells a step's actions apart.
    std::string step_results_query(std::string_view member)
    {
        return fmt::format(R"(
WITH latest_validation AS (
    SELECT agent_step_id, MAX(created_at) AS created_at FROM temp.session_validations GROUP BY agent_step_id
),
session_actions AS MATERIALIZED (
    SELECT agent_step_id, action, created_at FROM AgentStepAction
    WHERE {}
)
SELECT a.created_at, s.browser_session_id, s.step_number, s.type, a.action, s.thinking, v.actual_result
FROM session_actions a
JOIN temp.session_steps s ON a.agent_step_id = s.id
LEFT JOIN latest_validation lv ON lv.agent_step_id = s.id
LEFT JOIN temp.session_validations v ON v.agent_step_id = s.id AND v.created_at IS lv.created_at
ORDER BY a.created_at IS NULL, a.created_at ASC
LIMIT ?2)",
            member);
    }

    const std::string kStepResultsQuery = step_results_query("agent_step_id IN (SELECT id FROM temp.session_steps)");
    const std::string kHashedStepResultsQuery = step_results_query("kestrion_session_step(agent_step_id)");

    constexpr const char* kLatestEvaluationQuery = R"(
SELECT evaluation_previous_goal FROM temp.session_steps
ORDER BY step_number DESC, created_at IS NULL, created_at DESC
LIMIT 1)";

    constexpr const char* kValidationQuery = R"(
SELECT v.status, v.actual_result
FROM temp.session_validations v
JOIN temp.session_steps s ON v.agent_step_id = s.id
ORDER BY s.step_number DESC, v.created_at IS NULL, v.created_at DESC
LIMIT 1)";

    // The same queries each on the run database's own tables, when the temporary tables cannot
    // be made (a table or column missing): their failures are the ones reported.
    constexpr const char* kDirectStepResultsQuery = R"(
WITH session_steps AS MATERIALIZED (
    SELECT id, browser_session_id, step_number, type, thinking FROM AgentStep
    WHERE browser_session_id IN (SELECT id FROM BrowserSession WHERE test_session_id = ?1)
),
session_validations AS MATERIALIZED (
    SELECT agent_step_id, actual_result, created_at FROM AgentStepValidation
    WHERE agent_step_id IN (SELECT id FROM session_steps)
),
latest_validation AS (
    SELECT agent_step_id, MAX(created_at) AS created_at FROM session_validations GROUP BY agent_step_id
),
session_actions AS MATERIALIZED (
    SELECT agent_step_id, action, created_at FROM AgentStepAction
    WHERE agent_step_id IN (SELECT id FROM session_steps)
)
SELECT a.created_at, s.browser_session_id, s.step_number, s.type, a.action, s.thinking, v.actual_result
FROM session_actions a
JOIN session_steps s ON a.agent_step_id = s.id
LEFT JOIN latest_validation lv ON lv.agent_step_id = s.id
LEFT JOIN session_validations v ON v.agent_step_id = s.id AND v.created_at IS lv.created_at
ORDER BY a.created_at IS NULL, a.created_at ASC
LIMIT ?2)";

    constexpr const char* kDirectLatestEvaluationQuery = R"(
SELECT evaluation_previous_goal FROM AgentStep
WHERE browser_session_id IN (SELECT id FROM BrowserSession WHERE test_session_id = ?1)
ORDER BY step_number DESC, created_at IS NULL, created_at DESC
LIMIT 1)";

    constexpr const char* kDirectValidationQuery = R"(
WITH session_steps AS MATERIALIZED (
    SELECT id, step_number FROM AgentStep
    WHERE browser_session_id IN (SELECT id FROM BrowserSession WHERE test_session_id = ?1)
)
SELECT v.status, v.actual_result
FROM AgentStepValidation v
JOIN session_steps s ON v.agent_step_id = s.id
ORDER BY s.step_number DESC, v.created_at IS NULL, v.created_at DESC
LIMIT 1)";

    Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

    std::optional<KestrionStepResultRow> read_step_row(const sqlite::Statement& st)
    {
        auto created = st.get_opt_text(0);
        auto session = st.get_text(1);
        auto number = st.get_int64(2);
        auto type = st.get_text(3);
        auto action = st.get_text(4);
        auto thinking = st.get_opt_text(5);
        auto actual = st.get_opt_text(6);
        if (!created || !session || !number || !type || !action || !thinking || !actual)
            return std::nullopt;
        KestrionStepResultRow row;
        row.created_at = *created;
        row.browser_session_id = *session;
        row.step_number = *number;
        row.step_type = *type;
        row.summary = *action;
        row.failure_message = *actual;
        row.thinking = *thinking;
        return row;
    }

    // One row per step number; a later row wins unless the kept one is strictly newer.
    Result<std::vector<KestrionStepResultRow>> read_step_results(
        sqlite::Database& db, const char* query, const std::string& id, std::int64_t limit, bool& complete)
    {
        auto st = db.prepare(query);
        if (!st)
            return make_error(fmt::format("Failed to prepare Kestrion step results query: {}", st.error()));
        if (auto b = st->bind_text(1, id); !b)
            return make_error(fmt::format("Failed to query Kestrion step results: {}", b.error()));
        if (auto b = st->bind_int64(2, limit); !b)
            return make_error(fmt::format("Failed to query Kestrion step results: {}", b.error()));
        std::map<std::int64_t, KestrionStepResultRow> by_number;
        for (;;) {
            auto more = st->step();
            // A failure mid-way keeps what was read: the writer may be busy with the file.
            if (!more)
                complete = false;
            if (!more || !*more)
                break;
            auto row = read_step_row(*st);
            if (!row)
                continue;
            auto [it, inserted] = by_number.try_emplace(row->step_number, *row);
            if (!inserted && !(it->second.created_at.value_or("") > row->created_at.value_or("")))
                it->second = std::move(*row);
        }
        std::vector<KestrionStepResultRow> rows;
        rows.reserve(by_number.size());
        for (auto& [_, r] : by_number)
            rows.push_back(std::move(r));
        return rows;
    }

    // `id` is bound when the query reads the run database's own tables.
    Result<std::optional<std::string>> read_latest_evaluation(
        sqlite::Database& db, const char* query, const std::optional<std::string>& id)
    {
        auto st = db.prepare(query);
        if (!st)
            return make_error(fmt::format("Failed to prepare Kestrion latest evaluation query: {}", st.error()));
        if (auto b = id ? st->bind_text(1, *id) : Result<void> {}; !b)
            return make_error(fmt::format("Failed to query Kestrion latest evaluation: {}", b.error()));
        auto row = st->step();
        if (!row)
            return make_error(fmt::format("Failed to read Kestrion latest evaluation row: {}", row.error()));
        if (!*row)
            return std::optional<std::string>();
        auto v = st->get_opt_text(0);
        if (!v)
            return make_error(fmt::format("Failed to decode evaluation_previous_goal: {}", v.error()));
        return *v;
    }

    struct Validation {
        std::optional<std::string> status;
        std::optional<std::string> actual_result;
    };

    Result<Validation> read_validation(sqlite::Database& db, const char* query, const std::optional<std::string>& id)
    {
        auto st = db.prepare(query);
        if (!st)
            return make_error(fmt::format("Failed to prepare Kestrion validation status query: {}", st.error()));
        if (auto b = id ? st->bind_text(1, *id) : Result<void> {}; !b)
            return make_error(fmt::format("Failed to query Kestrion validation status: {}", b.error()));
        auto row = st->step();
        if (!row)
            return make_error(fmt::format("Failed to read Kestrion validation status row: {}", row.error()));
        if (!*row)
            return Validation {};
        auto status = st->get_opt_text(0);
        if (!status)
            return make_error(fmt::format("Failed to decode AgentStepValidation.status: {}", status.error()));
        auto actual = st->get_opt_text(1);
        if (!actual)
            return make_error(fmt::format("Failed to decode AgentStepValidation.actual_result: {}", actual.error()));
        return Validation { *status, *actual };
    }

    // Whether the writer indexed the columns the queries join on; then each query finds its rows
    // directly and copies would only cost.
    constexpr const char* kIndexedJoinsQuery = R"(
SELECT count(DISTINCT m.tbl_name) FROM sqlite_master m, pragma_index_info(m.name) i
WHERE m.type = 'index' AND i.seqno = 0
    AND ((m.tbl_name = 'AgentStep' AND i.name = 'browser_session_id')
        OR (m.tbl_name IN ('AgentStepAction', 'AgentStepValidation') AND i.name = 'agent_step_id')))";

    bool joins_indexed(sqlite::Database& db)
    {
        auto st = db.prepare(kIndexedJoinsQuery);
        if (!st)
            return false;
        auto row = st->step();
        return row && *row && st->column_int64(0) == 3;
    }

    // Whether a table's column holds only text, blobs or null and compares them byte for byte.
    bool compares_as_bytes(sqlite::Database& db, const char* table, const char* column)
    {
        const char* type = nullptr;
        const char* collation = nullptr;
        if (sqlite3_table_column_metadata(
                db.handle(), "main", table, column, &type, &collation, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            return false;
        std::string t = type ? type : "";
        std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::toupper(c); });
        bool text_affinity = t.find("INT") == std::string::npos
            && (t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos
                || t.find("TEXT") != std::string::npos);
        return text_affinity && collation && sqlite3_stricmp(collation, "BINARY") == 0;
    }

    // A set of byte strings probed hundreds of thousands of times a poll: open addressing over a
    // hash of eight bytes at a time, far cheaper per probe than the standard set.
    class IdSet {
    public:
        void add(std::string_view id) { m_ids.emplace_back(id); }
        // Builds the table: contains() only after this, add() no more.
        void seal()
        {
            std::size_t size = 16;
            while (size < m_ids.size() * 4)
                size *= 2;
            m_mask = size - 1;
            m_slots.assign(size, Slot {});
            for (std::size_t k = 0; k < m_ids.size(); ++k) {
                auto h = hash(m_ids[k]);
                std::size_t i = h & m_mask;
                while (m_slots[i].index >= 0)
                    i = (i + 1) & m_mask;
                m_slots[i] = { h, static_cast<std::ptrdiff_t>(k) };
            }
        }
        bool contains(std::string_view id) const
        {
            auto h = hash(id);
            for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
                const auto& slot = m_slots[i];
                if (slot.index < 0)
                    return false;
                if (slot.hash == h && m_ids[static_cast<std::size_t>(slot.index)] == id)
                    return true;
            }
        }

    private:
        static std::uint64_t hash(std::string_view s)
        {
            std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
            std::size_t i = 0;
            for (; i + 8 <= s.size(); i += 8) {
                std::uint64_t w;
                std::memcpy(&w, s.data() + i, 8);
                h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
                h ^= h >> 32;
            }
            std::uint64_t tail = 0;
            std::memcpy(&tail, s.data() + i, s.size() - i);
            h = (h ^ tail) * 0xC4CEB9FE1A85EC53ULL;
            return h ^ (h >> 29);
        }
        struct Slot {
            std::uint64_t hash = 0;
            std::ptrdiff_t index = -1;
        };
        std::vector<std::string> m_ids;
        std::vector<Slot> m_slots;
        std::size_t m_mask = 0;
    };

    // The session's step ids, text and blobs apart: IN never finds a text equal to a blob.
    struct StepIds {
        IdSet text, blob;
    };

    void in_ids_fn(sqlite3_context* ctx, int, sqlite3_value** argv)
    {
        auto* ids = static_cast<const StepIds*>(sqlite3_user_data(ctx));
        int type = sqlite3_value_type(argv[0]);
        bool found = false;
        if (type == SQLITE_TEXT) {
            auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
            found = p && ids->text.contains({ p, static_cast<std::size_t>(sqlite3_value_bytes(argv[0])) });
        } else if (type == SQLITE_BLOB) {
            auto* p = static_cast<const char*>(sqlite3_value_blob(argv[0]));
            found = ids->blob.contains({ p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[0])) });
        }
        sqlite3_result_int(ctx, found);
    }

    // Registers `name`() over the ids a query gives (bound to `bind` when given); false when they
    // cannot be read.
    bool register_ids(
        sqlite::Database& db, const char* name, const char* query, const std::optional<std::string>& bind = {})
    {
        auto ids = std::make_unique<StepIds>();
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db.handle(), query, -1, &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            return false;
        }
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
        if (bind
            && sqlite3_bind_text(st.get(), 1, bind->data(), static_cast<int>(bind->size()), SQLITE_TRANSIENT)
                != SQLITE_OK)
            return false;
        for (;;) {
            int rc = sqlite3_step(st.get());
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                return false;
            sqlite3_value* v = sqlite3_column_value(st.get(), 0);
            int type = sqlite3_value_type(v);
            if (type == SQLITE_TEXT)
                ids->text.add({ reinterpret_cast<const char*>(sqlite3_value_text(v)),
                    static_cast<std::size_t>(sqlite3_value_bytes(v)) });
            else if (type == SQLITE_BLOB)
                ids->blob.add({ static_cast<const char*>(sqlite3_value_blob(v)),
                    static_cast<std::size_t>(sqlite3_value_bytes(v)) });
            else if (type != SQLITE_NULL)
                return false;
        }
        ids->text.seal();
        ids->blob.seal();
        // The connection owns the ids from here, and frees them when it closes.
        auto destroy = [](void* p) { delete static_cast<StepIds*>(p); };
        return sqlite3_create_function_v2(db.handle(), name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, ids.release(),
                   in_ids_fn, nullptr, nullptr, destroy)
            == SQLITE_OK;
    }

    // kestrion_browser_session() over the test session's browser sessions, when their ids and the
    // steps' references to them compare as bytes.
    bool hash_browser_sessions(sqlite::Database& db, const std::string& id)
    {
        return compares_as_bytes(db, "BrowserSession", "id") && compares_as_bytes(db, "AgentStep", "browser_session_id")
            && register_ids(
                db, "kestrion_browser_session", "SELECT id FROM BrowserSession WHERE test_session_id = ?1", id);
    }

    // kestrion_session_step() over the ids of temp.session_steps, when they and the references to
    // them compare as bytes.
    bool hash_session_steps(sqlite::Database& db)
    {
        return compares_as_bytes(db, "AgentStep", "id") && compares_as_bytes(db, "AgentStepValidation", "agent_step_id")
            && compares_as_bytes(db, "AgentStepAction", "agent_step_id")
            && register_ids(db, "kestrion_session_step", "SELECT id FROM temp.session_steps");
    }

    enum class Copies { None, Plain, Hashed, Sliced };

    // Temporary tables in memory; every page of the tables is read, so mapped rather than copied
    // in 4 KiB reads each.
    bool set_up_for_scans(sqlite::Database& db)
    {
        if (!db.exec("PRAGMA temp_store = MEMORY"))
            return false;
        (void)db.exec("PRAGMA mmap_size = 1073741824");
        return true;
    }

    // A worker's connection lives for one poll and reads each of its slices once, front to back.
    // A mapping made for it faults in every page it touches, and a page cache of the usual size
    // is allocated afresh, page by page, on every poll: both cost more than the reads they save.
    // A few pages, reused, are all a scan needs.
    bool set_up_for_slices(sqlite::Database& db)
    {
        return db.exec("PRAGMA temp_store = MEMORY") && db.exec("PRAGMA mmap_size = 0")
            && db.exec("PRAGMA cache_size = 16");
    }

    // ---- The scans split by rowid over connections of their own ----
    //
    // Without indexes a poll is three full scans, one after another. They are split into rowid
    // slices read at once by worker connections, which only collect the rowids of the session's
    // rows; the reader's own connection then reads those rows by rowid. All of them must see one
    // database. With a rollback journal the reader's own read lock keeps every writer from
    // committing until it is done (a worker waits for no lock, so a writer waiting for the reader
    // is never waited for in turn). With a write-ahead log the log index's header must be the same
    // before the first of them begins to read and after the last has. Otherwise the read is done
    // the plain way.

    // The header of the write-ahead log's index, both copies; none when it cannot be read or a
    // writer is changing it.
    using LogHeader = std::array<unsigned char, 96>;
    std::optional<LogHeader> log_header(const std::string& path)
    {
        int fd = ::open((path + "-shm").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        LogHeader h {};
        auto n = ::pread(fd, h.data(), h.size(), 0);
        ::close(fd);
        // Byte 12 tells an initialised index; a writer writes the second copy first.
        if (n != static_cast<ssize_t>(h.size()) || h[12] == 0 || std::memcmp(h.data(), h.data() + 48, 48) != 0)
            return std::nullopt;
        return h;
    }

    bool in_log_mode(sqlite::Database& db)
    {
        auto st = db.prepare("PRAGMA journal_mode");
        if (!st)
            return false;
        auto row = st->step();
        return row && *row && sqlite3_stricmp(st->column_text(0).c_str(), "wal") == 0;
    }

    // Inclusive; empty when last < first.
    struct Span {
        std::int64_t first = 0, last = -1;
    };

    // The table's rowids, when it has them under that name.
    std::optional<Span> rowid_span(sqlite::Database& db, const char* table)
    {
        auto declared = db.prepare(
            fmt::format("SELECT 1 FROM pragma_table_info('{}') WHERE name = 'rowid' COLLATE NOCASE", table));
        if (!declared)
            return std::nullopt;
        auto shadowed = declared->step();
        if (!shadowed || *shadowed)
            return std::nullopt;
        // Apart, each is one step down the tree; together they are a scan.
        auto st = db.prepare(fmt::format("SELECT (SELECT min(rowid) FROM {0}), (SELECT max(rowid) FROM {0})", table));
        if (!st)
            return std::nullopt;
        auto row = st->step();
        if (!row || !*row)
            return std::nullopt;
        if (st->column_type(0) == sqlite::ColumnType::Null)
            return Span {};
        return Span { st->column_int64(0), st->column_int64(1) };
    }

    // Slice `i` of `n`.
    Span slice(Span s, int i, int n)
    {
        if (s.last < s.first)
            return s;
        __int128 len = __int128(s.last) - s.first + 1;
        auto at = [&](int k) { return static_cast<std::int64_t>(s.first + len * k / n); };
        return { at(i), at(i + 1) - 1 };
    }

    // The cores this process may run on, which may be fewer than the machine has.
    std::size_t usable_cores()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            return static_cast<std::size_t>(CPU_COUNT(&set));
        return std::thread::hardware_concurrency();
    }

    std::string rowid_list(const std::vector<std::int64_t>& ids) { return fmt::format("{}", fmt::join(ids, ",")); }

    // One table's rows between two rowids, and the session's rows among them.
    struct Slice {
        const char* table;
        Span span;
        std::vector<std::int64_t> found;
    };

    // `table` in slices of about this many rowids, taken by the workers in turn.
    constexpr std::int64_t kRowsPerSlice = 10'000;

    void add_slices(std::vector<Slice>& to, const char* table, Span s)
    {
        int n = 1;
        if (s.last >= s.first)
            n = static_cast<int>(std::min<__int128>((__int128(s.last) - s.first) / kRowsPerSlice + 1, 256));
        for (int i = 0; i < n; ++i)
            to.push_back({ table, slice(s, i, n), {} });
    }

    // The rowids of a slice's rows that `member` holds for; ?3 in it is the test session's id.
    Result<std::vector<std::int64_t>> find_rows(
        sqlite::Database& db, const Slice& slice, const std::string& member, const std::string& id)
    {
        auto st = TRY(
            db.prepare(fmt::format("SELECT rowid FROM {} WHERE rowid BETWEEN ?1 AND ?2 AND {}", slice.table, member)));
        TRY(st.bind_int64(1, slice.span.first));
        TRY(st.bind_int64(2, slice.span.last));
        if (member.find("?3") != std::string::npos)
            TRY(st.bind_text(3, id));
        std::vector<std::int64_t> out;
        while (TRY(st.step()))
            out.push_back(st.column_int64(0));
        return out;
    }

    // Worker connections, each in a read transaction of its own, taking slices in turn.
    class Workers {
    public:
        Workers(std::string path, std::string id, std::size_t count, int busy_timeout_ms)
            : m_path(std::move(path))
            , m_id(std::move(id))
            , m_busy_timeout_ms(busy_timeout_ms)
            , m_dbs(count)
        {
        }

        // Finds each slice's rows through the membership test `prepare` makes ready on a worker's
        // connection (none when it cannot); false when any of it failed. After the `last` scan
        // each worker closes its connection itself, the workers all at once.
        template<typename Prepare> bool scan(std::vector<Slice>& slices, Prepare prepare, bool last = false)
        {
            std::atomic<std::size_t> next = 0;
            std::atomic<bool> ok = true;
            auto work = [&](std::optional<sqlite::Database>& db) {
                std::optional<std::string> member;
                if (!(db || open(db)) || !(member = prepare(*db))) {
                    ok = false;
                    return;
                }
                for (std::size_t k; ok && (k = next++) < slices.size();) {
                    auto found = find_rows(*db, slices[k], *member, m_id);
                    if (!found) {
                        ok = false;
                        return;
                    }
                    slices[k].found = std::move(*found);
                }
                if (last)
                    db.reset();
            };
            try {
                std::vector<std::jthread> threads;
                for (auto& db : m_dbs)
                    threads.emplace_back([&work, &db] { work(db); });
            } catch (const std::system_error&) {
                return false;
            }
            return ok;
        }

    private:
        bool open(std::optional<sqlite::Database>& to)
        {
            auto db = sqlite::Database::open(m_path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, m_busy_timeout_ms);
            if (!db || !set_up_for_slices(*db) || !db->exec("BEGIN"))
                return false;
            to.emplace(std::move(*db));
            return true;
        }

        std::string m_path, m_id;
        int m_busy_timeout_ms;
        std::vector<std::optional<sqlite::Database>> m_dbs;
    };

    std::vector<std::int64_t> found_in(const std::vector<Slice>& slices, const char* table)
    {
        std::vector<std::int64_t> out;
        for (auto& s : slices)
            if (s.table == table)
                out.insert(out.end(), s.found.begin(), s.found.end());
        return out;
    }

    struct SessionRowids {
        std::vector<std::int64_t> steps, validations, actions;
    };

    constexpr const char* kSteps = "AgentStep";
    constexpr const char* kValidations = "AgentStepValidation";
    constexpr const char* kActions = "AgentStepAction";

    // The session's rowids in each table, read by workers that saw the same database as `db`,
    // whose read transaction this begins; none when that cannot be made sure of.
    std::optional<SessionRowids> find_session_rowids(
        sqlite::Database& db, const std::string& path, const std::string& id)
    {
        bool log = in_log_mode(db);
        auto before = log ? log_header(path) : std::nullopt;
        if ((log && !before) || !db.exec("BEGIN"))
            return std::nullopt;
        auto steps = rowid_span(db, kSteps);
        auto validations = rowid_span(db, kValidations);
        auto actions = rowid_span(db, kActions);
        if (!steps || !validations || !actions)
            return std::nullopt;
        std::vector<Slice> step_slices, row_slices;
        add_slices(step_slices, kSteps, *steps);
        add_slices(row_slices, kValidations, *validations);
        add_slices(row_slices, kActions, *actions);
        auto cores = std::clamp<std::size_t>(usable_cores(), 1, 8);
        Workers workers(path, id, std::min(cores, std::max(step_slices.size(), row_slices.size())), log ? 5000 : 0);

        // The steps of the session's browser sessions, told apart as the plain read tells them.
        if (!workers.scan(step_slices, [&](sqlite::Database& w) -> std::optional<std::string> {
                return hash_browser_sessions(w, id)
                    ? "kestrion_browser_session(browser_session_id)"
                    : "browser_session_id IN (SELECT id FROM BrowserSession WHERE test_session_id = ?3)";
            }))
            return std::nullopt;
        SessionRowids found { found_in(step_slices, kSteps), {}, {} };

        // Their validations and actions, over each worker's own copy of the steps.
        auto copy = fmt::format(
            "CREATE TEMP TABLE session_steps AS SELECT id FROM AgentStep WHERE rowid IN ({})", rowid_list(found.steps));
        if (!workers.scan(
                row_slices,
                [&](sqlite::Database& w) -> std::optional<std::string> {
                    if (!w.exec(copy.c_str()))
                        return std::nullopt;
                    return hash_session_steps(w) ? "kestrion_session_step(agent_step_id)"
                                                 : "agent_step_id IN (SELECT id FROM temp.session_steps)";
                },
                true))
            return std::nullopt;

        // Every connection here began to read after `before`: a header unchanged since means no
        // commit came between any of them.
        if (log) {
            auto after = log_header(path);
            if (!after || *after != *before)
                return std::nullopt;
        }
        found.validations = found_in(row_slices, kValidations);
        found.actions = found_in(row_slices, kActions);
        return found;
    }

    // The session's steps and validations as temporary tables (None when they cannot be made),
    // Hashed when the validations were found through kestrion_session_step().
    Copies make_session_tables(sqlite::Database& db, const std::string& id)
    {
        if (!set_up_for_scans(db))
            return Copies::None;
        bool hashed = hash_browser_sessions(db, id);
        auto steps = db.prepare(hashed ? kHashedSessionStepsSql : kSessionStepsSql);
        if (!steps || (!hashed && !steps->bind_text(1, id)))
            return Copies::None;
        auto done = steps->step();
        if (!done || *done)
            return Copies::None;
        if (hash_session_steps(db))
            return db.exec(kHashedValidationsSql) ? Copies::Hashed : Copies::None;
        return db.exec(kSessionValidationsSql) ? Copies::Plain : Copies::None;
    }

    // What a file's metadata says of its content; equal stamps, taken well after the file's last
    // change, mean equal bytes.
    struct Stamp {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        std::int64_t mtime_ns = 0;
        std::int64_t ctime_ns = 0;
        bool operator==(const Stamp&) const = default;
    };

    std::int64_t ns(const timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

    Stamp stamp_of(const struct stat& st)
    {
        return { true, st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim) };
    }

    Stamp stamp_of(const std::string& path)
    {
        struct stat st { };
        return ::stat(path.c_str(), &st) == 0 ? stamp_of(st) : Stamp {};
    }

    // An empty journal holds nothing, and a closing reader may truncate it again (its times change).
    Stamp journal_stamp_of(const std::string& path)
    {
        auto s = stamp_of(path);
        return s.exists && s.size == 0 ? Stamp {} : s;
    }

    // The database file and the journals whose content a reader sees.
    std::array<Stamp, 3> stamps(const std::string& path, const struct stat& db)
    {
        return { stamp_of(db), journal_stamp_of(path + "-wal"), journal_stamp_of(path + "-journal") };
    }

    std::int64_t now_ns()
    {
        timespec t {};
        clock_gettime(CLOCK_REALTIME, &t);
        return ns(t);
    }

    // File times are as coarse as the file system's clock (up to seconds), so a change made in
    // the same tick as a read cannot be told from no change later: a kept answer is trusted only
    // when the files were this much older than its read, as version control trusts its index.
    constexpr std::int64_t kSettledNs = 2'000'000'000;

    // The last answer, for polls of an unchanged file: the interface asks once a second, and a
    // reader of a run database without indexes scans every table.
    struct LastAnswer {
        std::string path;
        std::string id;
        std::int64_t limit = 0;
        std::array<Stamp, 3> files;
        std::int64_t read_at = 0;
        KestrionSessionSnapshot snapshot;
    };
    std::mutex g_last_mutex;
    std::optional<LastAnswer> g_last;

    bool settled(const std::array<Stamp, 3>& files, std::int64_t read_at)
    {
        for (auto& f : files)
            if (f.exists && (f.mtime_ns > read_at - kSettledNs || f.ctime_ns > read_at - kSettledNs))
                return false;
        return true;
    }

    // The session's steps and validations copied by their rowids; the query of its step results.
    std::optional<std::string> make_sliced_tables(sqlite::Database& db, const SessionRowids& found)
    {
        auto steps = fmt::format(
            "CREATE TEMP TABLE session_steps AS SELECT id, browser_session_id, step_number, type, thinking, "
            "evaluation_previous_goal, created_at FROM AgentStep WHERE rowid IN ({})",
            rowid_list(found.steps));
        auto validations = fmt::format("CREATE TEMP TABLE session_validations AS SELECT agent_step_id, status, "
                                       "actual_result, created_at FROM AgentStepValidation WHERE rowid IN ({})",
            rowid_list(found.validations));
        if (!set_up_for_scans(db) || !db.exec(steps.c_str()) || !db.exec(validations.c_str()))
            return std::nullopt;
        return step_results_query(fmt::format("rowid IN ({})", rowid_list(found.actions)));
    }

    // Reads the session's steps and validations into temporary tables, and tells which query
    // reads its step results; the plain copies when the sliced read cannot be used.
    Copies make_copies(sqlite::Database& db, const std::string& path, const std::string& id, std::string& sliced)
    {
        if (auto found = find_session_rowids(db, path, id)) {
            if (auto query = make_sliced_tables(db, *found)) {
                sliced = std::move(*query);
                return Copies::Sliced;
            }
            (void)db.exec("DROP TABLE IF EXISTS temp.session_steps");
            (void)db.exec("DROP TABLE IF EXISTS temp.session_validations");
        }
        (void)db.exec("ROLLBACK");
        return make_session_tables(db, id);
    }

    Result<KestrionSessionSnapshot> read_snapshot(sqlite::Database& db, const std::string& path,
        const std::string& test_session_id, std::int64_t limit, bool& complete)
    {
        std::string sliced;
        auto copies = joins_indexed(db) ? Copies::None : make_copies(db, path, test_session_id, sliced);
        bool copied = copies != Copies::None;
        auto rows = TRY(read_step_results(db,
            copies == Copies::Sliced       ? sliced.c_str()
                : copies == Copies::Hashed ? kHashedStepResultsQuery.c_str()
                : copies == Copies::Plain  ? kStepResultsQuery.c_str()
                                           : kDirectStepResultsQuery,
            test_session_id, limit, complete));
        std::optional<std::string> direct_id;
        if (!copied)
            direct_id = test_session_id;
        auto evaluation = TRY(
            read_latest_evaluation(db, copied ? kLatestEvaluationQuery : kDirectLatestEvaluationQuery, direct_id));
        auto validation = TRY(read_validation(db, copied ? kValidationQuery : kDirectValidationQuery, direct_id));

        KestrionSessionSnapshot snap;
        auto [status, reason] = compute_status(rows, evaluation);
        if (validation.actual_result)
            reason = validation.actual_result;
        if (validation.status == "error")
            status = "failed";
        else if (validation.status == "success")
            status = "success";
        else if (validation.status == "cancelled")
            status = "cancelled";
        snap.step_results = std::move(rows);
        if (reason) {
            KestrionStepResultRow failure;
            failure.status = "fail";
            failure.failure_message = reason;
            snap.step_results.push_back(std::move(failure));
        }
        snap.status = std::move(status);
        snap.failure_reason = std::move(reason);
        snap.last_evaluation_previous_goal = std::move(evaluation);
        snap.test_session_status = validation.status;
        return snap;
    }

} // namespace

Json KestrionStepResultRow::to_json() const
{
    return Json { { "created_at", opt(created_at) }, { "browser_session_id", browser_session_id },
        { "step_number", step_number }, { "step_type", step_type }, { "status", opt(status) },
        { "progress", opt(progress) }, { "summary", opt(summary) }, { "failure_message", opt(failure_message) },
        { "next_step", opt(next_step) }, { "thinking", opt(thinking) } };
}

Json KestrionSessionSnapshot::to_json() const
{
    Json rows = Json::array();
    for (auto& r : step_results)
        rows.push_back(r.to_json());
    return Json { { "step_results", std::move(rows) }, { "status", status }, { "failure_reason", opt(failure_reason) },
        { "last_evaluation_previous_goal", opt(last_evaluation_previous_goal) },
        { "test_session_status", opt(test_session_status) } };
}

std::optional<std::string> run_db_path()
{
    auto home = dirs::home();
    if (!home)
        return std::nullopt;
    std::string path = *home;
    for (const char* piece : { ".local", "share", "kestrion", "data", "kestrion.db" }) {
        if (path.empty() || path.back() != '/')
            path += '/';
        path += piece;
    }
    return path;
}

std::pair<std::string, std::optional<std::string>> compute_status(
    const std::vector<KestrionStepResultRow>& rows, const std::optional<std::string>& latest_evaluation)
{
    for (auto& r : rows) {
        if (r.status == "fail" || r.progress == "failed") {
            if (r.failure_message)
                return { "failed", r.failure_message };
            if (r.summary)
                return { "failed", r.summary };
            return { "failed", fmt::format("Step {} reported failure", r.step_number) };
        }
    }
    if (latest_evaluation
        && (latest_evaluation->find("Verdict: Failure") != std::string::npos
            || latest_evaluation->find("Verdict: Failed") != std::string::npos))
        return { "failed", latest_evaluation };
    return { "running", std::nullopt };
}

Result<KestrionSessionSnapshot> get_kestrion_session_snapshot(
    const std::string& test_session_id, std::optional<std::uint32_t> steps_limit)
{
    auto path = run_db_path();
    if (!path)
        return make_error("Unable to resolve home directory");
    struct stat st { };
    if (::stat(path->c_str(), &st) != 0)
        return make_error(fmt::format("Kestrion DB not found at {}", *path));
    std::int64_t limit = !steps_limit ? 200 : *steps_limit < 2000 ? *steps_limit : 2000;
    auto read_at = now_ns();
    auto before = stamps(*path, st);
    {
        std::lock_guard lock(g_last_mutex);
        if (g_last && g_last->path == *path && g_last->id == test_session_id && g_last->limit == limit
            && g_last->files == before && settled(before, g_last->read_at))
            return g_last->snapshot;
    }
    bool complete = true;
    KestrionSessionSnapshot snap;
    {
        auto db = sqlite::Database::open(*path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, 5000);
        if (!db)
            return make_error(fmt::format("Failed to open Kestrion DB: {}", db.error()));
        snap = TRY(read_snapshot(*db, *path, test_session_id, limit, complete));
    }
    // Kept only when the whole of a settled, unchanged file was read (no other answer could be
    // trusted later); the connection is closed first, as the last one leaves the files as it
    // found them.
    struct stat after { };
    if (complete && settled(before, read_at) && ::stat(path->c_str(), &after) == 0 && stamps(*path, after) == before) {
        std::lock_guard lock(g_last_mutex);
        g_last = LastAnswer { *path, test_session_id, limit, before, read_at, snap };
    }
    return snap;
}

} // namespace kestrion::kestrion_db
