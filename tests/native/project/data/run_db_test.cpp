/*
 * Checks how a test session's snapshot is built from the run database. The RunDb fixture writes
 * rows through its own open connection, and get_kestrion_session_snapshot then finds the same file
 * through the isolated home directory, so nothing but the file links the two sides. A test that
 * needs data calls create before the insert helpers, then reads with snap. The parameter repeats
 * the fixture's tests in both journal modes. The last test calls compute_status directly on rows
 * built in memory.
 */
#include "common/test_env.hpp"
#include "project/kestrion_db.hpp"
#include "support/sqlite.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

using namespace kestrion;
using namespace kestrion::test;
using kestrion_db::KestrionStepResultRow;

namespace {

// The test agent's run database in the isolated home, with the tables the reader joins, in
// either journal mode: a write-ahead log's reader splits its scans over connections of its own.
class RunDb : public testing::TestWithParam<bool> {
protected:
    // The reader is given no path, so this has to be the place where it looks under the home
    // directory.
    fs::path path() const { return env.home() / ".local/share/kestrion/data/kestrion.db"; }

    void create() { create(GetParam()); }
    void create(bool wal)
    {
        fs::create_directories(path().parent_path());
        auto db = sqlite::Database::open(path().string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 5000);
        // A fatal assertion in a helper returns from the helper alone; the calling test carries
        // on.
        ASSERT_TRUE(db) << db.error();
        m_writer.emplace(std::move(*db));
        if (wal)
            sql("PRAGMA journal_mode=WAL");
        sql("CREATE TABLE BrowserSession (id TEXT PRIMARY KEY, test_session_id TEXT NOT NULL)");
        sql("CREATE TABLE AgentStep (id TEXT PRIMARY KEY, browser_session_id TEXT NOT NULL, step_number INTEGER, "
            "type TEXT NOT NULL, thinking TEXT, evaluation_previous_goal TEXT, created_at TEXT)");
        sql("CREATE TABLE AgentStepAction (id INTEGER PRIMARY KEY, agent_step_id TEXT NOT NULL, action TEXT, "
            "created_at TEXT)");
        sql("CREATE TABLE AgentStepValidation (id INTEGER PRIMARY KEY, agent_step_id TEXT NOT NULL, status TEXT, "
            "actual_result TEXT, created_at TEXT)");
        // Two browser sessions share the test session 'ts', so its snapshot has to combine them,
        // while rows under 'other' must stay out of it.
        sql("INSERT INTO BrowserSession VALUES ('b1', 'ts'), ('b2', 'ts'), ('other', 'ts2')");
    }
    void sql(const std::string& text)
    {
        auto r = m_writer->exec(text.c_str());
        ASSERT_TRUE(r) << r.error() << " in " << text;
    }
    // An absent value becomes SQL NULL, which is distinct from an empty string. Text is quoted as
    // it stands, so it must not contain a single quote.
    static std::string q(const std::optional<std::string>& v) { return v ? "'" + *v + "'" : "NULL"; }
    void step(const std::string& id, int number, const std::optional<std::string>& evaluation = {},
        const std::optional<std::string>& created = {}, const std::string& session = "b1")
    {
        sql(fmt::format("INSERT INTO AgentStep VALUES ('{}', '{}', {}, 'act', 'think {}', {}, {})", id, session, number,
            id, q(evaluation), q(created)));
    }
    // The integer primary key is left out, so SQLite numbers the rows in order of insertion. Tests
    // of equal times and the update of ids 1 and 2 depend on that.
    void action(
        const std::string& step_id, const std::optional<std::string>& text, const std::optional<std::string>& created)
    {
        sql(fmt::format("INSERT INTO AgentStepAction (agent_step_id, action, created_at) VALUES ('{}', {}, {})",
            step_id, q(text), q(created)));
    }
    void validation(const std::string& step_id, const std::optional<std::string>& status,
        const std::optional<std::string>& actual, const std::optional<std::string>& created)
    {
        sql(fmt::format("INSERT INTO AgentStepValidation (agent_step_id, status, actual_result, created_at) "
                        "VALUES ('{}', {}, {}, {})",
            step_id, q(status), q(actual), q(created)));
    }
    // On failure this records the error and returns an empty snapshot, so the caller's own checks
    // still run. Tests that expect an error call the reader directly instead.
    kestrion_db::KestrionSessionSnapshot snap(std::optional<std::uint32_t> limit = std::nullopt)
    {
        auto s = kestrion_db::get_kestrion_session_snapshot("ts", limit);
        EXPECT_TRUE(s) << s.error();
        return s ? *s : kestrion_db::KestrionSessionSnapshot {};
    }

    // Declared before m_writer, so the connection is destroyed first and the isolated home after
    // it.
    IsolatedEnv env;
    std::optional<sqlite::Database> m_writer;
};

} // namespace

TEST_P(RunDb, MissingFileIsReportedAndNotCreated)
{
    // No create call comes first, so the file is absent. Opening it with SQLITE_OPEN_CREATE would
    // leave an empty database behind.
    auto s = kestrion_db::get_kestrion_session_snapshot("ts", std::nullopt);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "Kestrion DB not found at " + path().string());
    EXPECT_FALSE(fs::exists(path()));
}

TEST_P(RunDb, BrokenFilesFailWithTheirStage)
{
    fs::create_directories(path().parent_path());
    // SQLite does not read the file when it is opened, so bad content first shows when a statement
    // is prepared; hence the stage named in the error.
    write_file(path(), std::string(4096, 'x'));
    auto s = kestrion_db::get_kestrion_session_snapshot("ts", std::nullopt);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "Failed to prepare Kestrion step results query: file is not a database");

    // The broken file has to go first, as create would otherwise open it and fail on its first
    // statement.
    fs::remove(path());
    create();
    sql("DROP TABLE AgentStepValidation");
    s = kestrion_db::get_kestrion_session_snapshot("ts", std::nullopt);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "Failed to prepare Kestrion step results query: no such table: AgentStepValidation");
}

TEST_P(RunDb, EvaluationOfTheWrongTypeFails)
{
    create();
    // A TEXT column does not convert blobs, so x'01' is stored as a blob. The step has no action,
    // yet its evaluation is still decoded.
    sql("INSERT INTO AgentStep VALUES ('s1', 'b1', 1, 'act', NULL, x'01', NULL)");
    auto s = kestrion_db::get_kestrion_session_snapshot("ts", std::nullopt);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(),
        "Failed to decode evaluation_previous_goal: Invalid column type Blob at index: 0, name: "
        "evaluation_previous_goal");
}

TEST_P(RunDb, RowLimits)
{
    create();
    // A single transaction avoids a commit for each of the 4200 inserts.
    sql("BEGIN");
    for (int i = 1; i <= 2100; ++i) {
        step(fmt::format("s{}", i), i);
        // Padding to six digits makes the text order of the times match the order of the steps.
        action(fmt::format("s{}", i), "click", fmt::format("2024-01-01 {:06}", i));
    }
    sql("COMMIT");
    // With 2100 rows on file, no limit gives 200, and 5000 is cut to 2000. A limit of 0 is
    // honoured as zero rows and does not mean the default.
    struct Case {
        std::optional<std::uint32_t> limit;
        std::size_t rows;
    } cases[] = { { std::nullopt, 200 }, { 5000, 2000 }, { 1999, 1999 }, { 0, 0 }, { 7, 7 } };
    for (auto& c : cases) {
        auto s = snap(c.limit);
        EXPECT_EQ(s.step_results.size(), c.rows);
        EXPECT_EQ(s.status, "running");
        if (!s.step_results.empty())
            EXPECT_EQ(s.step_results.front().step_number, 1) << "the oldest actions are kept";
    }
}

TEST_P(RunDb, OneRowPerStepNumber)
{
    create();
    step("s3", 3);
    // Step 3 has four candidates: 09:00, 10:00, one without a time, and 09:30 from the other
    // browser session. The latest time wins, so "newer" is kept and the undated row loses although
    // it was inserted after it.
    action("s3", "older", "2024-01-01 09:00");
    action("s3", "newer", "2024-01-01 10:00");
    action("s3", "undated", std::nullopt);
    step("s1", 1);
    // With equal times the row inserted later is kept.
    action("s1", "first", "2024-01-01 08:00");
    action("s1", "same time later row", "2024-01-01 08:00");
    step("x3", 3, {}, {}, "b2"); // another browser session of the same test session
    action("x3", "other browser", "2024-01-01 09:30");
    step("s4", 4);
    // An action without text yields no row, so step 4 is missing from the expected list.
    action("s4", std::nullopt, "2024-01-01 11:00");
    step("s5", 5);
    // The byte 0xFF is not valid UTF-8; it is expected back as U+FFFD, encoded as EF BF BD.
    action("s5", "bytes \xff", "2024-01-01 12:00");
    step("o1", 1, {}, {}, "other");
    action("o1", "not this session", "2024-01-01 00:00");

    auto s = snap();
    std::vector<std::pair<std::int64_t, std::string>> got;
    for (auto& r : s.step_results)
        got.emplace_back(r.step_number, r.summary.value_or("<null>"));
    EXPECT_EQ(got,
        (std::vector<std::pair<std::int64_t, std::string>> {
            { 1, "same time later row" }, { 3, "newer" }, { 5, "bytes \xEF\xBF\xBD" } }));
}

// A step's actions and validations are found by its id, and a step by its browser session's id,
// as SQL compares the columns: a blob of the same bytes or another case is a different id, unless
// the writer declared the column so.
TEST_P(RunDb, IdsCompareAsTheWriterDeclaredThem)
{
    // Plain TEXT compares byte for byte, giving step 1 alone. NOCASE on the action column also
    // joins "S3" to step s3, and on the session column it joins "B1" to b1, which adds step 4.
    // Dropping the type or using VARCHAR(64) changes nothing: a blob still never equals text.
    const std::string text = "agent_step_id TEXT NOT NULL", session = "browser_session_id TEXT NOT NULL";
    struct Case {
        std::string action_column, session_column;
        std::vector<std::int64_t> steps;
    } cases[] = {
        { text, session, { 1 } },
        { "agent_step_id TEXT COLLATE NOCASE NOT NULL", session, { 1, 3 } },
        { "agent_step_id NOT NULL", session, { 1 } },
        { text, "browser_session_id TEXT COLLATE NOCASE NOT NULL", { 1, 4 } },
        { text, "browser_session_id VARCHAR(64) NOT NULL", { 1 } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.action_column + ", " + c.session_column);
        // The column declarations differ by case, so each one starts from a new database; the
        // connection is closed before its directory is deleted.
        m_writer.reset();
        fs::remove_all(path().parent_path());
        create();
        sql("DROP TABLE AgentStepAction");
        sql(fmt::format("CREATE TABLE AgentStepAction (id INTEGER PRIMARY KEY, {}, action TEXT, created_at TEXT)",
            c.action_column));
        sql("DROP TABLE AgentStep");
        sql(fmt::format("CREATE TABLE AgentStep (id TEXT PRIMARY KEY, {}, step_number INTEGER, type TEXT NOT NULL, "
                        "thinking TEXT, evaluation_previous_goal TEXT, created_at TEXT)",
            c.session_column));
        for (int n = 1; n <= 3; ++n)
            step(fmt::format("s{}", n), n);
        step("s4", 4, {}, {}, "B1");
        // X'6231' holds the bytes of "b1" as a blob, so step 5 is expected in none of the cases.
        sql("INSERT INTO AgentStep VALUES ('s5', X'6231', 5, 'act', '', NULL, NULL)");
        action("s1", "same text", "2024-01-01 01:00");
        sql("INSERT INTO AgentStepAction (agent_step_id, action, created_at) VALUES (X'7332', 'blob', '2024-01-01')");
        action("S3", "other case", "2024-01-01 03:00");
        action("s4", "session in another case", "2024-01-01 04:00");
        action("s5", "session as a blob", "2024-01-01 05:00");
        // Neither validation matches s1, one being a blob and the other "S1", and this table keeps
        // its plain TEXT column in every case. A wrong match would turn the status from running
        // into failed.
        sql("INSERT INTO AgentStepValidation (agent_step_id, status, created_at) VALUES (X'7331', 'error', NULL)");
        validation("S1", "error", "other case", std::nullopt);
        auto s = snap();
        std::vector<std::int64_t> got;
        for (auto& r : s.step_results)
            got.push_back(r.step_number);
        EXPECT_EQ(got, c.steps);
        EXPECT_EQ(s.status, "running");
    }
}

TEST_P(RunDb, StatusRules)
{
    // The status comes from the latest validation's exact text or from a "Verdict: Fail..."
    // evaluation, and the verdict wins: in the last case the validation says "running" but the
    // result is failed. The reason works the other way round, as the validation's "checked"
    // replaces the verdict text.
    struct Case {
        const char* name;
        std::optional<std::string> evaluation;
        std::vector<std::tuple<std::optional<std::string>, std::optional<std::string>, std::string>> validations;
        std::string status;
        std::optional<std::string> reason;
        // The latest validation's status is passed on unchanged: "Success" is kept here although
        // the differing case leaves the overall status at running.
        std::optional<std::string> session_status;
    } cases[] = {
        { "nothing", std::nullopt, {}, "running", std::nullopt, std::nullopt },
        { "failed verdict", "Verdict: Failed because", {}, "failed", "Verdict: Failed because", std::nullopt },
        { "failure verdict", "x Verdict: Failure", {}, "failed", "x Verdict: Failure", std::nullopt },
        { "verdict in other case", "verdict: failed", {}, "running", std::nullopt, std::nullopt },
        { "success with result", std::nullopt, { { "success", "all good", "2024-01-02" } }, "success", "all good",
            "success" },
        { "error without result", std::nullopt, { { "error", std::nullopt, "2024-01-02" } }, "failed", std::nullopt,
            "error" },
        { "cancelled", std::nullopt, { { "cancelled", std::nullopt, "2024-01-02" } }, "cancelled", std::nullopt,
            "cancelled" },
        { "case differs", std::nullopt, { { "Success", std::nullopt, "2024-01-02" } }, "running", std::nullopt,
            "Success" },
        { "latest validation wins", std::nullopt,
            { { "error", "old", "2024-01-01" }, { "success", "new", "2024-01-03" }, { "pending", "undated", "" } },
            "success", "new", "success" },
        { "validation result replaces verdict", "Verdict: Failed", { { "running", "checked", "2024-01-02" } }, "failed",
            "checked", "running" },
    };
    for (auto& c : cases) {
        fs::remove_all(path().parent_path());
        m_writer.reset();
        create();
        // This failed verdict must not count, because the later step s2 decides even when its
        // evaluation is NULL.
        step("s1", 1, "Verdict: Failed on an earlier step");
        action("s1", "a1", "2024-01-01 01:00");
        step("s2", 2, c.evaluation, "2024-01-01 02:00");
        action("s2", "a2", "2024-01-01 02:00");
        // An empty time in the table stands for NULL. Such a validation ranks behind dated ones,
        // so "pending" loses to "success" though it was inserted last.
        for (auto& [status, actual, created] : c.validations)
            validation("s2", status, actual, created.empty() ? std::nullopt : std::optional<std::string>(created));
        auto s = snap();
        EXPECT_EQ(s.status, c.status) << c.name;
        EXPECT_EQ(s.failure_reason, c.reason) << c.name;
        EXPECT_EQ(s.test_session_status, c.session_status) << c.name;
        EXPECT_EQ(s.last_evaluation_previous_goal, c.evaluation) << c.name;
        // The two actions give two rows. A reason, whatever the status, appends one more with step
        // number 0 that carries the reason as its failure message.
        ASSERT_EQ(s.step_results.size(), c.reason ? 3u : 2u) << c.name;
        if (c.reason) {
            auto& f = s.step_results.back();
            EXPECT_EQ(f.status, "fail");
            EXPECT_EQ(f.failure_message, c.reason);
            EXPECT_EQ(f.step_number, 0);
            EXPECT_EQ(f.created_at, std::nullopt);
        }
    }
}

TEST_P(RunDb, SnapshotJsonShape)
{
    create();
    step("s1", 1, "Verdict: Failed", "2024-01-01");
    action("s1", "click", "2024-01-01 01:00");
    // The later validation is inserted first, so the date and not the row order has to pick
    // "button missing".
    validation("s1", "failed", "button missing", "2024-01-01 01:01");
    validation("s1", "failed", "older", "2024-01-01 01:00");
    // Absent values are written as null and not left out. The created_at of the first row is the
    // action's 01:00, not the step's own date, and the appended row has empty strings for its
    // session and type.
    EXPECT_EQ(snap().to_json(), Json::parse(R"({"step_results":[
        {"created_at":"2024-01-01 01:00","browser_session_id":"b1","step_number":1,"step_type":"act","status":null,
         "progress":null,"summary":"click","failure_message":"button missing","next_step":null,"thinking":"think s1"},
        {"created_at":null,"browser_session_id":"","step_number":0,"step_type":"","status":"fail","progress":null,
         "summary":null,"failure_message":"button missing","next_step":null,"thinking":null}],
        "status":"failed","failure_reason":"button missing","last_evaluation_previous_goal":"Verdict: Failed",
        "test_session_status":"failed"})"));
}

TEST_P(RunDb, ReadsAWalDatabaseWhileTheWriterIsOpen)
{
    if (!GetParam())
        GTEST_SKIP() << "write-ahead log only";
    // SQLite normally folds the log into the main file and removes it when the last connection
    // closes, so m_writer has to stay open during the read.
    create();
    step("s1", 1);
    action("s1", "typed", "2024-01-01");
    // The writer keeps its connection, so the rows are still in the write-ahead log.
    ASSERT_TRUE(fs::exists(path().string() + "-wal"));
    auto s = snap();
    ASSERT_EQ(s.step_results.size(), 1u);
    EXPECT_EQ(s.step_results[0].summary, "typed");
}

// Polls of a file that has not changed may be answered from the last read; any change, at once or
// after the file has settled, in either journal mode, is seen by the next poll.
TEST_P(RunDb, EveryChangeIsSeenByTheNextPoll)
{
    {
        create();
        int n = 0;
        // Each call adds a step with a new number and one action, so the expected row count is
        // exactly n.
        auto add_step = [&] {
            ++n;
            step(fmt::format("s{}", n), n);
            action(fmt::format("s{}", n), "click", fmt::format("2024-01-01T00:00:{:02}", n));
        };
        // Changes in quick succession, as a running agent writes them.
        for (int i = 0; i < 5; ++i) {
            add_step();
            EXPECT_EQ(snap().step_results.size(), std::size_t(n));
        }
        // A settled file: answered again (perhaps from the last read), then changed.
        struct stat st { };
        ASSERT_EQ(::stat(path().c_str(), &st), 0);
        auto wal_path = path().string() + "-wal";
        struct stat wst { };
        // In WAL mode a commit may touch just the log, so the later of the two change times
        // counts; a missing log counts as 0. If that time is second 100, the polling below goes on
        // until the clock reaches 104.
        auto latest = std::max(st.st_ctim.tv_sec, ::stat(wal_path.c_str(), &wst) == 0 ? wst.st_ctim.tv_sec : 0);
        // Polled about as the interface polls, until the file times are well in the past.
        while (std::time(nullptr) <= latest + 3) {
            EXPECT_EQ(snap().step_results.size(), std::size_t(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(snap().step_results.size(), std::size_t(n));
        add_step();
        EXPECT_EQ(snap().step_results.size(), std::size_t(n));
        // This update leaves the number of rows as it was, so the change shows only in the values
        // read.
        sql("UPDATE AgentStepAction SET created_at = NULL");
        for (auto& row : snap().step_results)
            EXPECT_EQ(row.created_at, std::nullopt);
        // Another session of the same file is never given this one's answer.
        EXPECT_EQ(kestrion_db::get_kestrion_session_snapshot("ts2", std::nullopt)->step_results.size(), 0u);
    }
}

// A large table is read in many slices at once; the session's rows, spread over all of them and
// between gaps of deleted rows, come out as a single reader finds them.
TEST_P(RunDb, LargeTablesGiveTheSameAnswerInEveryMode)
{
    create();
    sql("BEGIN");
    // Numbers are taken modulo 450, so steps 1 to 150 share theirs with steps 451 to 600. Three
    // actions each make 1800 for the session, below the limit of 2000, so the limit cuts nothing
    // off.
    for (int n = 1; n <= 600; ++n) {
        // Step numbers repeat, so which of a number's rows is kept depends on the order read.
        step(fmt::format("s{}", n), n % 450, n == 600 ? std::optional<std::string>("Verdict: Success") : std::nullopt);
        // The other 57 actions belong to ids that no step has. With just five different times,
        // equal times are common and row order has to settle them.
        for (int k = 0; k < 60; ++k)
            action(k < 3 ? fmt::format("s{}", n) : fmt::format("o{}", k), fmt::format("a{}-{}", n, k),
                fmt::format("2024-01-01 {:02}", (n + k) % 5));
        validation(fmt::format("s{}", n), "running", fmt::format("checked {}", n), "2024-01-01");
        // These errors are dated later than the session's own validations, so one that slipped in
        // would change the status.
        for (int k = 0; k < 20; ++k)
            validation(fmt::format("o{}", k), "error", "not this session", "2024-01-02");
    }
    // Removes runs of 300 neighbouring ids from every 1000, which leaves the gaps in the table.
    sql("DELETE FROM AgentStepAction WHERE id % 1000 < 300");
    sql("COMMIT");
    auto want = snap(2000).to_json();
    ASSERT_GT(want["step_results"].size(), 250u);
    // The same file read the other way.
    sql(GetParam() ? "PRAGMA journal_mode=DELETE" : "PRAGMA journal_mode=WAL");
    EXPECT_EQ(snap(2000).to_json(), want);
}

// While the writer commits, every poll sees one state of the file: one of two actions is in the
// session at any time, and the writer swaps them in one transaction after another.
TEST_P(RunDb, PollsWhileTheWriterCommitsSeeOneState)
{
    create();
    // Skipping the disk sync makes commits quick, so more of them fall within a poll.
    sql("PRAGMA synchronous=OFF");
    sql("BEGIN");
    step("s1", 1);
    step("s2", 2);
    // Ids 1 and 2 start as 's1' and 'none2'. One update makes them 'none' and 's2', the next one
    // restores them, so exactly one belongs to the session after each commit.
    action("s1", "first", "2024-01-01 01:00");
    action("none2", "second", "2024-01-01 02:00");
    // The filler lengthens the scan, giving the writer time to commit while it runs.
    for (int k = 0; k < 20000; ++k)
        action(fmt::format("o{}", k), "filler", "2024-01-01");
    sql("COMMIT");
    // The thread has m_writer to itself while the polls run, since snap does not use it. Leaving
    // the test, even by a failed assertion, requests the stop and joins the thread before the
    // fixture is destroyed.
    std::jthread writer([&](std::stop_token stop) {
        while (!stop.stop_requested())
            sql("UPDATE AgentStepAction SET agent_step_id = CASE agent_step_id WHEN 's1' THEN 'none' WHEN 'none' "
                "THEN 's1' WHEN 's2' THEN 'none2' ELSE 's2' END WHERE id <= 2");
    });
    for (int i = 0; i < 40; ++i) {
        auto s = snap();
        // Mixing two states would show here: id 1 read before a swap and id 2 after it gives two
        // rows, and the opposite mix gives none.
        ASSERT_EQ(s.step_results.size(), 1u) << "poll " << i;
        EXPECT_EQ(s.step_results[0].summary, s.step_results[0].step_number == 1 ? "first" : "second");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Journal, RunDb, testing::Bool(), [](const auto& info) { return info.param ? "Wal" : "Rollback"; });

// A row fails when its status is "fail" or its progress is "failed", in exactly that case. A
// failing row comes before the evaluation, so the second case gives "sum" and not the verdict;
// with no rows the verdict decides.
TEST(ComputeStatus, FirstFailingRow)
{
    auto row = [](std::int64_t n, std::optional<std::string> status, std::optional<std::string> progress,
                   std::optional<std::string> summary, std::optional<std::string> message) {
        KestrionStepResultRow r;
        r.step_number = n;
        r.status = std::move(status);
        r.progress = std::move(progress);
        r.summary = std::move(summary);
        r.failure_message = std::move(message);
        return r;
    };
    struct Case {
        std::vector<KestrionStepResultRow> rows;
        std::optional<std::string> evaluation;
        std::string status;
        // The reason is the row's failure message, else its summary, else a text made from its
        // step number, as in "Step 4 reported failure".
        std::optional<std::string> reason;
    } cases[] = {
        { { row(1, "ok", {}, "s", "m"), row(2, "fail", {}, "sum", "msg") }, {}, "failed", "msg" },
        { { row(2, {}, "failed", "sum", {}) }, "Verdict: Failed", "failed", "sum" },
        { { row(4, "fail", {}, {}, {}) }, {}, "failed", "Step 4 reported failure" },
        { { row(4, "FAIL", "Failed", {}, {}) }, {}, "running", std::nullopt },
        { {}, "Verdict: Failure", "failed", "Verdict: Failure" },
    };
    for (auto& c : cases) {
        auto [status, reason] = kestrion_db::compute_status(c.rows, c.evaluation);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(reason, c.reason);
    }
}
