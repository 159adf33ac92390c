/*
 * Drives the download-and-install code end to end: a zip is built, served by a local fake server,
 * fetched, unpacked and installed under a new name. The fixture's serve() scripts the server's
 * answer, run() starts the download into a fresh target folder, and a Recorder gathers the emitted
 * events so that tests can compare them with the return value and the files on disk. Progress
 * steps, address checks and zip extraction are also tested directly with tables of cases. The last
 * test sends the same request through the host process and checks where its events go.
 */
#include "account/download.hpp"
#include "common/fake_server.hpp"
#include "common/host.hpp"
#include "common/test_env.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>

using namespace kestrion;
using namespace kestrion::test;

namespace {

// Uses lstat, so a symlink reports its own mode and not its target's. A path that can't be read
// gives 0, which fails a comparison with a real mode. The 07777 mask keeps the setuid, setgid and
// sticky bits, so a surviving setuid shows as 04755 and does not pass for 0755.
unsigned mode_of(const fs::path& p)
{
    struct stat st { };
    if (::lstat(p.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Keeps events in arrival order. The mutex covers appending only; statuses() and percentages()
// read without it, so call them once the download has returned.
struct Recorder {
    std::mutex mutex;
    std::vector<std::pair<std::string, Json>> events;
    // The callback holds a pointer to this Recorder, which must therefore outlive every use of it.
    download::Emit emit()
    {
        return [this](const std::string& e, const Json& p) {
            std::lock_guard lock(mutex);
            events.emplace_back(e, p);
        };
    }
    std::vector<std::string> statuses()
    {
        std::vector<std::string> out;
        for (auto& [e, p] : events)
            if (e == "download-status")
                out.push_back(p["status"]);
        return out;
    }
    std::vector<double> percentages()
    {
        std::vector<double> out;
        for (auto& [e, p] : events)
            if (e == "download-progress")
                out.push_back(p["percentage"]);
        return out;
    }
};

using Statuses = std::vector<std::string>;

// The modes are picked to differ from what gets installed: qzp-linux is packed as 0644 and
// lib/tool.sh as 04755, yet both are expected as 0755. lib/plain.cfg carries no mode at all. The
// folder entry stands before the files inside it.
const Json program_entries = Json::array({
    { { "name", "qzp-linux" }, { "data", "#!/bin/sh\necho zstd\n" }, { "method", "zstd" }, { "mode", 0644 } },
    { { "name", "lib" }, { "type", "dir" }, { "mode", 0750 } },
    { { "name", "lib/tool.sh" }, { "data", "bzip2 body" }, { "method", "bzip2" }, { "mode", 04755 } },
    { { "name", "lib/readme.txt" }, { "data", "deflate body deflate body" }, { "method", "deflate" },
        { "mode", 0600 } },
    { { "name", "lib/plain.cfg" }, { "data", "stored" }, { "method", "stored" } },
    { { "name", "lib/current" }, { "type", "symlink" }, { "data", "tool.sh" }, { "mode", 0777 } },
});

class Download : public ::testing::Test {
protected:
    // One server is shared by the whole suite, so SetUp resets it before each test; the tests that
    // expect an empty request log rely on that.
    static void SetUpTestSuite() { s_store = &shared_fake("package_store.py"); }
    void SetUp() override
    {
        s_store->reset();
        fs::create_directories(m_target);
    }
    // Builds a zip and serves it at `path` with the given answer members.
    void serve(const std::string& path, const Json& entries, Json answer = Json::object())
    {
        // The counter gives each archive its own file name, so a test that calls serve() in a loop
        // does not write over an earlier zip.
        auto zip = (m_files / ("z" + std::to_string(m_count++) + ".zip")).string();
        fs::create_directories(m_files);
        make_zip(zip, entries);
        // Set after the caller's members, so it replaces any "file" they hold, while members such
        // as "mode" and "duration" pass through.
        answer["file"] = zip;
        s_store->script({ { "GET " + path, answer } });
    }
    // Returns download_file's own result, which tells more than the events: an archive that
    // arrives but can't be installed still ends with the status "completed".
    bool run(const std::string& url, const std::string& source = "qzp-linux", const std::string& target = "qzp")
    {
        return download::download_file(m_events.emit(), { "dl-1", url, m_target.string(), source, target });
    }
    fs::path archive(const std::string& target = "qzp") const
    {
        return m_target / ("qzp_dependency_download_" + target + ".zip");
    }
    // Nothing but the expected names in the target folder (no staging leftovers).
    std::vector<std::string> listing() const
    {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(m_target))
            names.push_back(e.path().filename().string());
        // directory_iterator gives names in no fixed order, so sort them before comparing with a
        // literal list. Only the top level is listed.
        std::sort(names.begin(), names.end());
        return names;
    }

    static inline FakeServer* s_store = nullptr;
    // Must stay declared before m_target and m_files, whose initialisers use it; members are
    // initialised in declaration order.
    TempDir m_dir;
    fs::path m_target = m_dir / "deps";
    fs::path m_files = m_dir / "files";
    int m_count = 0;
    Recorder m_events;
};

} // namespace

// With a total of 1000 a step is 10 bytes: 9 waits, 10 sends 1, 19 is only 0.9 points further and
// waits, 20 sends 2. Reaching or passing the total ends without a percentage, and a total of 0
// ends at once. With a total of 50 even a repeated 0 is sent, and 49 gives 98.
TEST(ProgressRule, OnePercentStepsAndTheEnd)
{
    struct Case {
        std::uint64_t total;
        std::vector<std::uint64_t> ticks;
        std::vector<std::string> steps; // S(end), W(ait) or a percentage sent
    };
    std::vector<Case> cases = {
        { 0, { 0 }, { "E" } },
        { 1000, { 0, 9, 10, 19, 20, 500, 1000 }, { "W", "W", "1", "W", "2", "50", "E" } },
        { 1000, { 1001 }, { "E" } },
        { 50, { 0, 0, 10, 49, 50 }, { "0", "0", "20", "98", "E" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        download::ProgressRule rule(c.total);
        std::vector<std::string> got;
        for (auto received : c.ticks) {
            // Starts at a value no case expects, so a step that reports a percentage without
            // setting it shows up as "-1".
            double pct = -1;
            auto step = rule.tick(received, pct);
            got.push_back(step == download::ProgressRule::Step::End ? "E"
                    : step == download::ProgressRule::Step::Wait    ? "W"
                                                                    : fmt::format("{}", pct));
        }
        EXPECT_EQ(got, c.steps);
    }
}

TEST(DownloadAddress, HttpsOrLoopbackOnly)
{
    std::vector<std::pair<std::string, bool>> cases = {
        { "https://packages.example/qzp.zip", true },
        { "http://127.0.0.1:8080/qzp.zip", true },
        { "http://127.8.9.1/qzp.zip", true },
        { "http://[::1]:9/qzp.zip", true },
        { "http://packages.example/qzp.zip", false },
        { "http://127.0.0.1.example.com/qzp.zip", false },
        { "http://localhost/qzp.zip", false },
        { "ftp://127.0.0.1/qzp.zip", false },
        { "file:///etc/passwd", false },
        { "not a url", false },
    };
    for (const auto& [url, ok] : cases)
        EXPECT_EQ(download::allowed_protocols(url).has_value(), ok) << url;
}

TEST_F(Download, InstallsEveryCompressionWithModes)
{
    serve("/pkg.zip", program_entries);
    ASSERT_TRUE(run(s_store->url("/pkg.zip")));
    EXPECT_EQ(m_events.statuses(), (Statuses { "in-progress", "completed" }));
    for (auto& [e, p] : m_events.events)
        EXPECT_EQ(p["id"], "dl-1");
    // Compares the raw text, so the key order counts too: status comes before id, which sorted
    // keys would reverse.
    EXPECT_EQ(m_events.events[0].second.dump(), R"({"status":"in-progress","id":"dl-1"})");

    EXPECT_EQ(read_file(m_target / "qzp"), "#!/bin/sh\necho zstd\n");
    // The archive says 0644; the installed program is made executable regardless.
    EXPECT_EQ(mode_of(m_target / "qzp"), 0755u);
    EXPECT_FALSE(fs::exists(m_target / "qzp-linux"));
    EXPECT_EQ(read_file(m_target / "lib/tool.sh"), "bzip2 body");
    EXPECT_EQ(mode_of(m_target / "lib/tool.sh"), 0755u); // setuid masked away
    EXPECT_EQ(read_file(m_target / "lib/readme.txt"), "deflate body deflate body");
    EXPECT_EQ(mode_of(m_target / "lib/readme.txt"), 0600u);
    EXPECT_EQ(read_file(m_target / "lib/plain.cfg"), "stored");
    EXPECT_EQ(mode_of(m_target / "lib"), 0750u);
    EXPECT_EQ(fs::read_symlink(m_target / "lib/current"), "tool.sh");
    // Also shows that the downloaded zip is gone after a successful install.
    EXPECT_EQ(listing(), (std::vector<std::string> { "lib", "qzp" }));
}

// Installing merges into the folder: the program is overwritten, while files that the archive
// doesn't name stay.
TEST_F(Download, SecondDownloadReplacesTheProgram)
{
    write_file(m_target / "qzp", "old program");
    write_file(m_target / "keep.txt", "untouched");
    serve("/v2.zip", Json::array({ { { "name", "qzp-linux" }, { "data", "new program" }, { "method", "deflate" } } }));
    ASSERT_TRUE(run(s_store->url("/v2.zip")));
    EXPECT_EQ(read_file(m_target / "qzp"), "new program");
    EXPECT_EQ(read_file(m_target / "keep.txt"), "untouched");
}

// Without a length there is no total to take a percentage of, so only the two statuses are
// expected.
TEST_F(Download, ChunkedAnswerWithoutLengthSendsNoProgress)
{
    serve("/chunked.zip", program_entries, { { "mode", "slow_chunked" }, { "duration", 1.5 } });
    ASSERT_TRUE(run(s_store->url("/chunked.zip")));
    EXPECT_EQ(m_events.statuses(), (Statuses { "in-progress", "completed" }));
    EXPECT_TRUE(m_events.percentages().empty());
}

TEST_F(Download, SlowAnswerSendsRisingProgressBelowTheTotal)
{
    Json entries = program_entries;
    std::string filler(40000, 'x');
    // 7919 % 26 is 15, so the letters run a, p, e, t and so on through the alphabet. The entry is
    // stored uncompressed, so all 40000 bytes travel and one percent is more than 400 bytes.
    for (std::size_t i = 0; i < filler.size(); ++i)
        filler[i] = static_cast<char>('a' + (i * 7919) % 26);
    entries.push_back({ { "name", "lib/blob.bin" }, { "data", filler }, { "method", "stored" } });
    serve("/slow.zip", entries, { { "mode", "slow" }, { "duration", 2.5 } });
    ASSERT_TRUE(run(s_store->url("/slow.zip")));
    auto pct = m_events.percentages();
    ASSERT_FALSE(pct.empty());
    for (std::size_t i = 0; i < pct.size(); ++i) {
        EXPECT_LT(pct[i], 100.0);
        EXPECT_GE(pct[i], 1.0);
        // The small tolerance absorbs floating-point rounding when two percentages exactly one
        // point apart are subtracted.
        if (i > 0)
            EXPECT_GE(pct[i] - pct[i - 1], 1.0 - 1e-9);
    }
    // Progress comes between "in-progress" and "completed".
    ASSERT_GE(m_events.events.size(), 3u);
    EXPECT_EQ(m_events.events.front().second["status"], "in-progress");
    EXPECT_EQ(m_events.events.back().second["status"], "completed");
    EXPECT_EQ(m_events.events[1].first, "download-progress");
    EXPECT_EQ(m_events.events[1].second.begin().key(), "percentage");
}

// Here "failed" comes without a preceding "in-progress", so that status is sent only once a usable
// answer has arrived. The archive file is created even when the address itself is refused.
TEST_F(Download, FailuresBeforeTheBody)
{
    struct Case {
        std::string name;
        Json answer; // scripted answer for /x.zip, null for no script
        std::string url; // empty: the store's /x.zip
        Statuses statuses;
    };
    std::vector<Case> cases = {
        { "404", Json { { "status", 404 }, { "body", "missing" } }, "", { "failed" } },
        { "500", Json { { "status", 500 }, { "body", "" } }, "", { "failed" } },
        { "refused connection", nullptr, "http://127.0.0.1:1/x.zip", { "failed" } },
        { "plain http elsewhere", nullptr, "http://packages.example/x.zip", { "failed" } },
        { "file scheme", nullptr, "file:///etc/hostname", { "failed" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One Recorder serves all cases, so earlier events must go before the statuses are
        // compared.
        m_events.events.clear();
        if (!c.answer.is_null())
            s_store->script({ { "GET /x.zip", c.answer } });
        EXPECT_FALSE(run(c.url.empty() ? s_store->url("/x.zip") : c.url));
        EXPECT_EQ(m_events.statuses(), c.statuses);
        // The empty archive stays behind; nothing is installed.
        EXPECT_TRUE(fs::exists(archive()));
        EXPECT_EQ(fs::file_size(archive()), 0u);
        EXPECT_FALSE(fs::exists(m_target / "qzp"));
    }
}

// Unlike an error answer, a connection lost during the body has already sent "in-progress", so
// "failed" follows it.
TEST_F(Download, DroppedConnectionFails)
{
    serve("/drop.zip", program_entries, { { "mode", "drop" } });
    EXPECT_FALSE(run(s_store->url("/drop.zip")));
    EXPECT_EQ(m_events.statuses(), (Statuses { "in-progress", "failed" }));
    EXPECT_FALSE(fs::exists(m_target / "qzp"));
}

// Calls download_file directly because run() is tied to m_target, which SetUp creates. The caller
// learns of this failure from the return value alone.
TEST_F(Download, MissingTargetFolderSendsNothing)
{
    EXPECT_FALSE(download::download_file(
        m_events.emit(), { "dl-1", s_store->url("/x.zip"), (m_dir / "nope").string(), "qzp-linux", "qzp" }));
    EXPECT_TRUE(m_events.events.empty());
    EXPECT_TRUE(s_store->log().empty());
}

// Both names are checked: a parent step in either one, an absolute source and an empty target each
// stop the call, with no "failed" event.
TEST_F(Download, UnsafeNamesAreRefusedBeforeAnyRequest)
{
    for (auto [source, target] : std::vector<std::pair<std::string, std::string>> {
             { "qzp-linux", "../qzp" }, { "../qzp-linux", "qzp" }, { "/bin/sh", "qzp" }, { "qzp-linux", "" } }) {
        EXPECT_FALSE(run(s_store->url("/x.zip"), source, target)) << source << " " << target;
    }
    EXPECT_TRUE(m_events.events.empty());
    EXPECT_TRUE(s_store->log().empty());
}

// The status "completed" means that the transfer ended, not that the install worked; only the
// false result tells. In most cases a good program entry comes first, so unpacking straight into
// the target would leave files behind. The listing allows nothing but the kept zip.
TEST_F(Download, BadArchivesInstallNothing)
{
    auto program = Json { { "name", "qzp-linux" }, { "data", "program" }, { "method", "deflate" }, { "mode", 0755 } };
    struct Case {
        std::string name;
        Json entries;
        std::string source = "qzp-linux";
        std::string escaped; // a path outside the target that must not appear
    };
    std::vector<Case> cases = {
        { "dot-dot entry", Json::array({ program, { { "name", "../escaped.txt" }, { "data", "x" } } }), "qzp-linux",
            "escaped.txt" },
        { "nested dot-dot entry", Json::array({ program, { { "name", "lib/../../escaped2.txt" }, { "data", "x" } } }),
            "qzp-linux", "escaped2.txt" },
        { "absolute entry", Json::array({ program, { { "name", (m_dir / "abs.txt").string() }, { "data", "x" } } }),
            "qzp-linux", "abs.txt" },
        { "link leaving the folder",
            Json::array({ program, { { "name", "out" }, { "type", "symlink" }, { "data", "../.." } },
                { { "name", "out/evil.txt" }, { "data", "x" } } }),
            "qzp-linux", "" },
        { "absolute link", Json::array({ program, { { "name", "etc" }, { "type", "symlink" }, { "data", "/etc" } } }),
            "qzp-linux", "" },
        { "source not in archive", Json::array({ program }), "qzp-other", "" },
        { "source is a folder", Json::array({ program, { { "name", "qzp-dir" }, { "type", "dir" } } }), "qzp-dir", "" },
        { "not a zip", Json(), "qzp-linux", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_events.events.clear();
        // Null entries mark the case that serves plain text in place of a zip.
        if (c.entries.is_null()) {
            write_file(m_files / "junk.zip", "this is not a zip archive");
            s_store->script({ { "GET /bad.zip", { { "file", (m_files / "junk.zip").string() } } } });
        } else {
            serve("/bad.zip", c.entries);
        }
        EXPECT_FALSE(run(s_store->url("/bad.zip"), c.source));
        EXPECT_EQ(m_events.statuses(), (Statuses { "in-progress", "completed" }));
        EXPECT_EQ(listing(), (std::vector<std::string> { "qzp_dependency_download_qzp.zip" }));
        if (!c.escaped.empty()) {
            EXPECT_FALSE(fs::exists(m_dir / c.escaped));
            // Looks one folder higher as well, since where a ".." entry lands depends on the
            // folder it is unpacked in.
            EXPECT_FALSE(fs::exists(m_target.parent_path().parent_path() / c.escaped));
        }
        // The link "out" points to "../..", so unpacked one folder below m_target, out/evil.txt
        // would land here.
        EXPECT_FALSE(fs::exists(m_dir / "evil.txt"));
    }
}

// Runs the same table through both extractors, which must agree. A ".." in a link is not refused
// as such: d/l to "../d" resolves to d inside the folder, while d/l to "../.." resolves to the
// folder's parent.
TEST(ExtractZip, BothWaysRefuseEscapesAndKeepModes)
{
    TempDir dir;
    struct Case {
        std::string name;
        Json entries;
        bool ok;
    };
    std::vector<Case> cases = {
        { "good", program_entries, true },
        { "dot-dot", Json::array({ { { "name", "a/../../up.txt" }, { "data", "x" } } }), false },
        { "absolute", Json::array({ { { "name", (dir / "abs.txt").string() }, { "data", "x" } } }), false },
        { "link out", Json::array({ { { "name", "l" }, { "type", "symlink" }, { "data", "../../.." } } }), false },
        { "link through",
            Json::array({ { { "name", "d" }, { "type", "dir" } },
                { { "name", "d/l" }, { "type", "symlink" }, { "data", "../.." } } }),
            false },
        { "link inside",
            Json::array({ { { "name", "d" }, { "type", "dir" } },
                { { "name", "d/l" }, { "type", "symlink" }, { "data", "../d" } } }),
            true },
    };
    int n = 0;
    for (const auto& c : cases) {
        for (bool below : { false, true }) {
            SCOPED_TRACE(c.name + (below ? " below" : " working folder"));
            auto zip = (dir / ("c" + std::to_string(n) + ".zip")).string();
            // The extra "x" level keeps a one-step escape inside the temporary folder:
            // a/../../up.txt would land in outN, where the check below looks. n rises here, after
            // the zip name has used it, so both share a number and each run gets a new pair.
            auto dest = dir / ("out" + std::to_string(n++)) / "x";
            fs::create_directories(dest);
            make_zip(zip, c.entries);
            auto r
                = below ? download::extract_zip_below(zip, dest.string()) : download::extract_zip(zip, dest.string());
            EXPECT_EQ(r.has_value(), c.ok) << (r ? "" : r.error());
            EXPECT_FALSE(fs::exists(dest.parent_path() / "up.txt"));
            EXPECT_FALSE(fs::exists(dir / "abs.txt"));
            if (c.name == "good" && r) {
                EXPECT_EQ(mode_of(dest / "lib/tool.sh"), 0755u);
                // The program keeps its archive name here; renaming it to the target name belongs
                // to download_file.
                EXPECT_EQ(read_file(dest / "qzp-linux"), "#!/bin/sh\necho zstd\n");
            }
        }
    }
}

// A folder in the program's place is left alone and makes the install fail; it is not replaced as
// an old program file would be.
TEST_F(Download, ProgramPathTakenByAFolderFails)
{
    fs::create_directories(m_target / "qzp");
    serve("/pkg.zip", program_entries);
    EXPECT_FALSE(run(s_store->url("/pkg.zip")));
    EXPECT_TRUE(fs::is_directory(m_target / "qzp"));
}

TEST_F(Download, HostSendsEventsToTheCallingWindow)
{
    serve("/pkg.zip", program_entries);
    Json msg { { "id", 1 }, { "cmd", "download_file" }, { "window", "second" },
        { "args",
            { { "id", "cli" }, { "url", s_store->url("/pkg.zip") }, { "targetPath", m_target.string() },
                { "sourceName", "qzp-linux" }, { "targetName", "qzp" } } } };
    // This local hides the fixture's run() for the rest of the test; the download happens in the
    // host, not through m_events.
    auto run = run_host({ msg });
    ASSERT_EQ(run.replies.count(1), 1u) << run.err;
    EXPECT_EQ(run.replies[1]["value"], true);
    Statuses statuses;
    // Each event must carry the window and the id given in the request, so that a caller can tell
    // its own downloads apart. Progress events are allowed but not required.
    for (const auto& e : run.events) {
        EXPECT_EQ(e["window"], "second");
        EXPECT_EQ(e["payload"]["id"], "cli");
        if (e["event"] == "download-status")
            statuses.push_back(e["payload"]["status"]);
        else
            EXPECT_EQ(e["event"], "download-progress");
    }
    EXPECT_EQ(statuses, (Statuses { "in-progress", "completed" }));
    EXPECT_EQ(mode_of(m_target / "qzp"), 0755u);
}
