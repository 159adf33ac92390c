// Figures for the project-data services: the file tree of a large project, a content search
// against grep on the same tree, and one poll of a large run database.
#include "common/process.hpp"
#include "common/test_env.hpp"
#include "project/fileutils.hpp"
#include "project/kestrion_db.hpp"
#include "support/sqlite.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <functional>
#include <sqlite3.h>
#include <thread>

using namespace kestrion;
using namespace kestrion::test;

namespace {

// Makes large inputs, times the project-data calls on them and prints the medians beside a target
// and the machine's load. The tree and search parts work on generated files or on a folder given
// by the caller, and the search takes turns with grep. The database part writes its tables through
// SQLite under an isolated home, closes that block and then polls one session through the snapshot
// call. The parts share no data, so main can run one alone.
double load_average()
{
    double load[1] = { 0 };
    // getloadavg returns the number of samples it filled in, so a failure is printed as load 0.
    return getloadavg(load, 1) == 1 ? load[0] : 0;
}

// Median of `runs` timed calls after one warm-up call, in milliseconds.
double median_ms(int runs, const std::function<void()>& work)
{
    // Keeps the cost of a first call, such as reading files not yet cached, out of the figures. It
    // also means that work runs runs + 1 times.
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    // Needs at least one run; for an even count this is the upper of the two middle times.
    return times[times.size() / 2];
}

// `given`: a folder of one's own instead of the generated one.
void bench_tree(const std::string& given)
{
    TempDir d;
    const char* suffixes[] = { ".web.tc.vqmx", ".page.vqmx", ".json", ".csv", ".api.tc.vqmx" };
    int folders = 0, files = 0;
    std::string root = given.empty() ? d.str() : given;
    // The loop is skipped when a folder is given, so nothing is written there. Both counts then
    // stay 0, and the printed line names the folder instead.
    for (int top = 0; given.empty() && top < 40; ++top) {
        for (int sub = 0; sub < 50; ++sub) {
            // Round 0 fills the group's own folder and the other 49 its subfolders. That makes 40
            // × 50 = 2,000 folders and, with 20 files in each, 40,000 files, four of each suffix
            // per folder.
            auto dir
                = sub == 0 ? d / fmt::format("Group{:02}", top) : d / fmt::format("Group{:02}/case_{:02}", top, sub);
            fs::create_directories(dir);
            ++folders;
            for (int f = 0; f < 20; ++f, ++files)
                write_file(dir / fmt::format("Step {:03}{}", f, suffixes[f % 5]), "");
        }
    }
    TextMap types { { "DIR", "" }, { "WEB", ".web.tc.vqmx" }, { "API", ".api.tc.vqmx" }, { "PAGE", ".page.vqmx" },
        { "DATA", ".json" }, { "CSV", ".csv" } };
    std::size_t bytes = 0;
    double ms = median_ms(5, [&] {
        auto tree = fileutils::get_file_tree(root, types, {}, false, true, false);
        bytes = tree.json_text().size();
    });
    // The same call without json_text(), so the difference between the two medians is the cost of
    // producing the text.
    double walk_ms = median_ms(5, [&] { (void)fileutils::get_file_tree(root, types, {}, false, true, false); });
    auto what = given.empty() ? fmt::format("{} files in {} folders", files, folders) : given;
    std::printf("file tree: %s, reply %zu bytes: %.1f ms with the JSON reply, %.1f ms the walk "
                "alone (target < 300 ms), load %.2f\n",
        what.c_str(), bytes, ms, walk_ms, load_average());
}

// `given`: a folder of one's own, searched for `needle`, instead of the generated one.
void bench_search(const std::string& given, const std::string& needle)
{
    TempDir d;
    std::string root = given.empty() ? d.str() : given;
    std::string filler;
    for (int i = 0; i < 60; ++i)
        filler += fmt::format("--click-- {{{{button {}}}}} [[value {}]]\n", i, i * 7);
    for (int i = 0; given.empty() && i < 10000; ++i) {
        std::string body = filler;
        // One file in a hundred gets the text, 100 of the 10,000. It sits in the middle, so even a
        // search that stops at the first hit has to get through half of the file.
        if (i % 100 == 0)
            body.insert(body.size() / 2, "needle-of-the-search\n");
        write_file(d / fmt::format("dir{:03}/test_{:05}.web.tc.vqmx", i / 50, i), body);
    }
    // A packed history beside the test cases: binary, so no search needs more than its start.
    if (given.empty()) {
        std::string pack(32u << 20, '\0');
        std::uint32_t x = 12345;
        for (auto& c : pack) {
            // Unsigned arithmetic wraps on overflow, which this generator relies on, and the fixed
            // start gives the same bytes on every run. The top byte is taken because the low bits
            // of such a generator repeat after short periods.
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        write_file(d / ".git/objects/pack/pack-1.pack", pack);
    }
    for (bool filtered : { true, false }) {
        std::vector<std::string> exts;
        // An empty list is the round without a filter. grep gets no filter in either round, so
        // only our side can pass over files by their names.
        if (filtered)
            exts.push_back(".tc.vqmx");
        std::size_t ours = 0, theirs = 0;
        // Alternating, so both see the same load.
        std::vector<double> mine, grep;
        for (int i = 0; i < 7; ++i) {
            // One run plus the warm-up inside median_ms means that each of the 7 rounds searches
            // twice and times the second search.
            mine.push_back(
                median_ms(1, [&] { ours = fileutils::search_text_in_files(needle, root, exts, true).size(); }));
            grep.push_back(median_ms(1, [&] {
                auto r = run_process({ "grep", "-rlF", needle, root });
                // With -l grep prints the name of a matching file once, on its own line, so the
                // newlines count files, not matches.
                theirs = static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n'));
            }));
        }
        std::sort(mine.begin(), mine.end());
        std::sort(grep.begin(), grep.end());
        double ms_ours = mine[mine.size() / 2], ms_grep = grep[grep.size() / 2];
        auto what = given.empty() ? fmt::format("10000 files of {} bytes and a 32 MB pack", filler.size()) : given;
        std::printf("content search %s: %s, %zu hits: %.1f ms; grep -rlF: %.1f ms (%zu hits); ratio %.2f (target "
                    "<= 1), load %.2f\n",
            filtered ? "with filter" : "no filter", what.c_str(), ours, ms_ours, ms_grep, theirs, ms_ours / ms_grep,
            load_average());
    }
}

// Fills a run database and times polls of one session in it. The rows are the same whatever the
// flags; these change only the indexes and the journal mode.
void bench_run_db(bool indexed, bool wal = true)
{
    IsolatedEnv env;
    // The snapshot call is given no path, so the file has to be where that call looks for it.
    auto path = env.home() / ".local/share/kestrion/data/kestrion.db";
    fs::create_directories(path.parent_path());
    {
        // The connection and its statements live only in this block and are gone before the first
        // poll. The statements are declared after db, so they are destroyed before it.
        auto db = sqlite::Database::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 5000).value();
        auto sql = [&](const std::string& s) {
            // A failed statement is reported and the run goes on, so figures printed after such a
            // message may rest on an incomplete database.
            if (auto r = db.exec(s.c_str()); !r)
                std::fprintf(stderr, "%s: %s\n", s.c_str(), r.error().c_str());
        };
        // SQLite cannot switch to or from the write-ahead log inside a transaction, so this comes
        // before BEGIN. Without it a new database uses a rollback journal.
        if (wal)
            sql("PRAGMA journal_mode=WAL");
        sql("CREATE TABLE BrowserSession (id TEXT PRIMARY KEY, test_session_id TEXT NOT NULL)");
        sql("CREATE TABLE AgentStep (id TEXT PRIMARY KEY, browser_session_id TEXT NOT NULL, step_number INTEGER, "
            "type TEXT NOT NULL, thinking TEXT, evaluation_previous_goal TEXT, created_at TEXT)");
        sql("CREATE TABLE AgentStepAction (id INTEGER PRIMARY KEY, agent_step_id TEXT NOT NULL, action TEXT NOT NULL, "
            "created_at TEXT)");
        sql("CREATE TABLE AgentStepValidation (id INTEGER PRIMARY KEY, agent_step_id TEXT NOT NULL, status TEXT, "
            "actual_result TEXT, created_at TEXT)");
        // These are the columns that link the tables. Without the indexes SQLite has to scan a
        // table, or build a temporary index, to find the rows of one session or step.
        if (indexed) {
            sql("CREATE INDEX bs_session ON BrowserSession(test_session_id)");
            sql("CREATE INDEX step_bs ON AgentStep(browser_session_id)");
            sql("CREATE INDEX action_step ON AgentStepAction(agent_step_id)");
            sql("CREATE INDEX validation_step ON AgentStepValidation(agent_step_id)");
        }
        // One transaction holds all 500,500 inserts; otherwise each would be a transaction of its
        // own, with its own wait for the disk.
        sql("BEGIN");
        auto bs = db.prepare("INSERT INTO BrowserSession VALUES (?1, ?2)").value();
        auto st = db.prepare("INSERT INTO AgentStep VALUES (?1, ?2, ?3, 'act', 'thinking about it', ?4, ?5)").value();
        auto ac
            = db.prepare("INSERT INTO AgentStepAction (agent_step_id, action, created_at) VALUES (?1, ?2, ?3)").value();
        auto va = db.prepare("INSERT INTO AgentStepValidation (agent_step_id, status, actual_result, created_at) "
                             "VALUES (?1, 'running', 'ok so far', ?2)")
                      .value();
        // 500 sessions of 200 steps with 3 actions each: 300,000 actions.
        for (int s = 0; s < 500; ++s) {
            auto bsid = fmt::format("bs{}", s);
            (void)bs.bind_text(1, bsid);
            (void)bs.bind_text(2, fmt::format("session-{}", s));
            (void)bs.run();
            // SQLite refuses new bindings on a statement that has been stepped but not reset, so
            // each insert ends with a reset.
            bs.reset();
            for (int n = 1; n <= 200; ++n) {
                auto sid = fmt::format("{}-{}", bsid, n);
                // Minutes and seconds come from the step and milliseconds from the session: step
                // 125 of session 250 gets 10:02:05.250. The zero padding makes the order of the
                // text the order of time.
                auto when = fmt::format("2024-05-01T10:{:02}:{:02}.{:03}", n / 60, n % 60, s);
                (void)st.bind_text(1, sid);
                (void)st.bind_text(2, bsid);
                (void)st.bind_int64(3, n);
                (void)st.bind_text(4, "Verdict: Success so far");
                (void)st.bind_text(5, when);
                (void)st.run();
                st.reset();
                // The action's number is appended to that time as a fourth decimal, so the three
                // actions of a step have rising times.
                for (int a = 0; a < 3; ++a) {
                    (void)ac.bind_text(1, sid);
                    (void)ac.bind_text(2, fmt::format("{{\"click\":{{\"index\":{}}}}}", a));
                    (void)ac.bind_text(3, when + fmt::format("{}", a));
                    (void)ac.run();
                    ac.reset();
                }
                (void)va.bind_text(1, sid);
                (void)va.bind_text(2, when);
                (void)va.run();
                va.reset();
            }
        }
        sql("COMMIT");
    }
    std::size_t rows = 0;
    auto poll = [&] {
        auto snap = kestrion_db::get_kestrion_session_snapshot("session-250", 2000);
        // A failed snapshot counts as 0 rows, which shows in the printed line; session-250 was
        // given 200 steps.
        rows = snap ? snap->step_results.size() : 0;
    };
    // Every poll reads the file while it keeps changing (the writer's clock is as coarse as the
    // file system's); once it has been still for a while, polls reuse the last read.
    double ms = median_ms(9, poll);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // median_ms starts with an untimed call, so a read still needed after the pause is not in this
    // figure.
    double still_ms = median_ms(9, poll);
    std::printf("run database: 300000 actions, %s, %s, one session of %zu steps: %.2f ms per poll of a changing "
                "file, %.2f ms of a still one (target < 20 ms), load %.2f\n",
        indexed ? "writer's foreign-key indexes" : "no indexes", wal ? "write-ahead log" : "rollback journal", rows,
        ms, still_ms, load_average());
}

} // namespace

// Optional arguments: one of "tree", "search", "rundb" to run only that part; for "tree" and
// "search" a folder of one's own (a large repository), and for "search" the text to look for.
int main(int argc, char** argv)
{
    std::string only = argc > 1 ? argv[1] : "";
    std::string given = argc > 2 ? argv[2] : "";
    // An empty second argument keeps the generated files, so a third can change the text alone. A
    // first argument that names no part runs nothing.
    std::string needle = argc > 3 ? argv[3] : "needle-of-the-search";
    if (only.empty() || only == "tree")
        bench_tree(given);
    if (only.empty() || only == "search")
        bench_search(given, needle);
    if (only.empty() || only == "rundb") {
        // Each run differs from the one before in one setting, first the indexes and then the
        // journal mode, so a change in the figures can be put down to that setting.
        bench_run_db(true);
        bench_run_db(false);
        bench_run_db(false, false);
    }
}
