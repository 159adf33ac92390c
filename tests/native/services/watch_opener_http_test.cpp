/*
 * Drives the file watch, opener and HTTP services through a HostSession, calling them by name and
 * reading "ok", "value" or "error" from the JSON reply. Each test prepares its ServicesEnv, with
 * any settings or scope pattern, before it starts the session. Watch results arrive apart from the
 * replies, as events that the tests wait for. The opener is replaced by a script that logs its
 * argument, and the HTTP tests talk to a local Python server owned by ScopeServer.
 */
#include "services/fixture.hpp"

#include "support/atomic_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace kestrion;
using namespace kestrion::test;

namespace {

// Both the event name and the path must match exactly. One event can carry several paths, so a hit
// on any of them is enough.
bool event_has_path(const Json& e, const std::string& name, const std::string& path)
{
    if (e["event"] != name)
        return false;
    for (auto& p : e["payload"]["paths"])
        if (p == path)
            return true;
    return false;
}

} // namespace

TEST(FileWatch, ReportsNestedChangesUntilUnwatched)
{
    ServicesEnv env;
    auto root = env.home() / "repo";
    fs::create_directories(root / "src");
    HostSession host;
    // The id given here comes back as the value and also names the events: "git" is reported as
    // "fileWatch:git".
    auto r = host.call("shell|fileWatch.watch",
        Json { { "path", root.string() }, { "recursive", true }, { "debounceMs", 50 }, { "id", "git" } });
    ASSERT_EQ(r["value"], "git") << r;
    // A folder made after the watch started, with more inside it made at once.
    fs::create_directories(root / "src/a/b/c");
    // The file may be written before the watcher has reached the new folders, so reporting it
    // takes more than adding watches to them: what they already hold has to be found as well.
    write_file(root / "src/a/b/c/deep.txt", "1");
    ASSERT_TRUE(host.wait_event(
        [&](const Json& e) { return event_has_path(e, "fileWatch:git", (root / "src/a/b/c/deep.txt").string()); }));
    // The new folders are watched too.
    write_file(root / "src/a/b/c/later.txt", "2");
    ASSERT_TRUE(host.wait_event(
        [&](const Json& e) { return event_has_path(e, "fileWatch:git", (root / "src/a/b/c/later.txt").string()); }));

    // This watch runs beside the recursive one on the same folder under its own id. Asking for
    // "flat" again while it is active is refused.
    auto flat = host.call("shell|fileWatch.watch", Json { { "path", root.string() }, { "id", "flat" } });
    ASSERT_EQ(flat["ok"], true);
    EXPECT_EQ(host.call("shell|fileWatch.watch", Json { { "path", root.string() }, { "id", "flat" } })["ok"], false);
    write_file(root / "top.txt", "3");
    ASSERT_TRUE(host.wait_event(
        [&](const Json& e) { return event_has_path(e, "fileWatch:flat", (root / "top.txt").string()); }));

    // Unwatching releases the id, so the second call finds nothing to stop and fails.
    EXPECT_EQ(host.call("shell|fileWatch.unwatch", Json { { "id", "git" } })["ok"], true);
    EXPECT_EQ(host.call("shell|fileWatch.unwatch", Json { { "id", "git" } })["ok"], false);
    // Error 2 is ENOENT: a path that does not exist is refused at once instead of being waited
    // for.
    auto missing = host.call("shell|fileWatch.watch", Json { { "path", (root / "nope").string() } });
    EXPECT_NE(missing["error"].get<std::string>().find("(os error 2)"), std::string::npos);
}

// A watched file is followed by its name: writes that replace it (the fs service's own, an
// editor's or git's rename over it) are seen, and so is every change after them. A folder's watch
// never reports the temporaries of those writes.
TEST(FileWatch, FollowsAWatchedFileAcrossWritesThatReplaceIt)
{
    ServicesEnv env;
    auto root = env.home() / "proj";
    auto file = root / "login.web.tc.vqmx";
    write_file(file, "0");
    HostSession host;
    ASSERT_EQ(host.call("shell|fileWatch.watch",
                  Json { { "path", file.string() }, { "debounceMs", 20 }, { "id", "file" } })["ok"],
        true);
    // The folder is watched beside the file, because the temporaries of a replacing write would
    // appear there as entries of their own.
    ASSERT_EQ(
        host.call("shell|fileWatch.watch",
            Json { { "path", root.string() }, { "recursive", true }, { "debounceMs", 20 }, { "id", "dir" } })["ok"],
        true);
    auto write = [&](const std::string& text) {
        return host.call("shell|fs.writeTextFile", Json { { "path", file.string() }, { "contents", text } })["ok"]
            == true;
    };
    // The new text is written beside the target and renamed over it, so the name then leads to
    // another inode. A watch tied to the old inode would miss this change and those after it.
    auto outside_rename = [&](const std::string& text) {
        write_file(root / "incoming.tmp", text);
        fs::rename(root / "incoming.tmp", file);
        return true;
    };
    auto outside_write = [&](const std::string& text) {
        write_file(file, text);
        return true;
    };
    // The order matters: each step after a replacement shows that the watch still follows the
    // name. The write in place comes after the rename, so it touches an inode that did not exist
    // when the watch began.
    struct Step {
        std::string what;
        std::function<bool(const std::string&)> act;
    } steps[] = {
        { "a write of the fs service", write },
        { "a second one", write },
        { "a rename over it from outside", outside_rename },
        { "a write in place from outside", outside_write },
        { "a write of the fs service after those", write },
    };
    for (auto& step : steps) {
        // Only events that come after the step count.
        size_t before = host.events().size();
        ASSERT_TRUE(step.act(step.what)) << step.what;
        // Counts the events offered to the predicate. If 4 had arrived before the step, the first
        // 4 offered are passed over even when they name the same file.
        size_t index = 0;
        EXPECT_TRUE(host.wait_event([&](const Json& e) {
            return index++ >= before && event_has_path(e, "fileWatch:file", file.string());
        })) << step.what;
        // The step's label is also the text it writes, so the content differs from step to step
        // and shows which write landed.
        EXPECT_EQ(read_file(file), step.what);
    }
    // Waiting for a folder event first makes sure that the scan below has at least one to look at.
    ASSERT_TRUE(host.wait_event([&](const Json& e) { return event_has_path(e, "fileWatch:dir", file.string()); }));
    for (auto& e : host.events())
        for (auto& p : e["payload"]["paths"]) {
            auto name = fs::path(p.get<std::string>()).filename().string();
            EXPECT_FALSE(atomic_file::is_temporary_name(name)) << e;
            // The file's watch must name the file alone, although incoming.tmp was created and
            // moved in the same folder.
            if (e["event"] == "fileWatch:file")
                EXPECT_EQ(p, file.string()) << e;
        }
}

TEST(Opener, OpensOnlyAddressesFoldersAndDocuments)
{
    ServicesEnv probe;
    auto log = probe.home() / "opened.log";
    auto fake = probe.home() / "fake-open";
    // The script appends its first argument as one line of the log. The quotes around $1 keep an
    // address with '?' or '&' in one piece.
    write_file(fake, "#!/bin/sh\necho \"$1\" >> '" + log.string() + "'\n");
    chmod(fake.c_str(), 0755);
    // The setting puts the script in the place of the real opener, so a permitted call leaves a
    // log line and opens nothing on the desktop.
    probe.set_settings(Json { { "urlOpener", fake.string() } }.dump());
    auto docs = probe.home() / "reports";
    write_file(docs / "report.html", "<p>");
    write_file(docs / "video.webm", "v");
    write_file(docs / "run.sh", "#!/bin/sh\n");
    write_file(docs / "app.desktop", "[Desktop Entry]\n");
    // The name says PDF but the content is a shell script; the refusal expected below means that
    // the extension alone does not decide.
    write_file(docs / "fake.pdf", "#!/bin/sh\nrm -rf ~\n");
    HostSession host;

    // Web and mail addresses pass; other schemes, a space, or a leading dash, which a program
    // would read as an option, do not. Folders and documents may be opened, scripts and launchers
    // may not. Revealing run.sh is still allowed, because what gets opened is the folder that
    // holds it.
    struct Case {
        std::string service;
        std::string key;
        std::string value;
        bool ok;
    } cases[] = {
        { "opener.openUrl", "url", "https://docs.kestrion.dev/x?a=1", true },
        { "opener.openUrl", "url", "mailto:support@kestrion.dev", true },
        { "opener.openUrl", "url", "file:///etc/passwd", false },
        { "opener.openUrl", "url", "javascript:alert(1)", false },
        { "opener.openUrl", "url", "https://x.dev/a b", false },
        { "opener.openUrl", "url", "--help", false },
        { "opener.openPath", "path", docs.string(), true },
        { "opener.openPath", "path", (docs / "report.html").string(), true },
        { "opener.openPath", "path", (docs / "video.webm").string(), true },
        { "opener.openPath", "path", (docs / "run.sh").string(), false },
        { "opener.openPath", "path", (docs / "app.desktop").string(), false },
        { "opener.openPath", "path", (docs / "fake.pdf").string(), false },
        { "opener.openPath", "path", "/bin/ls", false },
        { "opener.openPath", "path", (docs / "missing.pdf").string(), false },
        { "opener.revealItemInDir", "path", (docs / "run.sh").string(), true },
    };
    // Six of the fifteen cases are allowed. The reports folder is expected twice, once opened
    // directly and once through the reveal, so duplicates have to be kept.
    std::vector<std::string> expected;
    for (auto& c : cases) {
        auto r = host.call("shell|" + c.service, Json { { c.key, c.value } });
        EXPECT_EQ(r["ok"], c.ok) << c.value << " " << r;
        if (c.ok)
            expected.push_back(c.service == "opener.revealItemInDir" ? docs.string() : c.value);
    }
    // The opener runs aside; wait until every launch has written its line.
    std::vector<std::string> lines;
    // Waits at most 1500 times 20 ms, about 30 seconds. The whole log is read again each time,
    // which is why the lines are cleared first.
    for (int i = 0; i < 1500 && lines.size() < expected.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::istringstream in(read_file(log));
        lines.clear();
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
    }
    // Launches may finish in a different order from the calls, so both lists are sorted. A line
    // logged by a refused case would still make them differ.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

namespace {

// The fake HTTP server: prints its port and lives until its stdin closes.
struct ScopeServer {
    // Starts the script with pipes as its stdin and stdout, then blocks until it has printed its
    // port, so the port is known once the object exists. A failure here aborts the test program.
    ScopeServer()
    {
        int to_server[2], from_server[2];
        // Close-on-exec keeps these ends out of other processes started later. A host holding a
        // copy of the server's stdin pipe would keep it open after the destructor closes it. The
        // dup2 copies at 0 and 1 do not carry the flag.
        if (pipe2(to_server, O_CLOEXEC) || pipe2(from_server, O_CLOEXEC))
            std::abort();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, to_server[0], 0);
        posix_spawn_file_actions_adddup2(&fa, from_server[1], 1);
        for (int fd : { to_server[0], to_server[1], from_server[0], from_server[1] })
            posix_spawn_file_actions_addclose(&fa, fd);
        std::string script = std::string(KESTRION_TEST_DIR) + "/fakes/http_scope_server.py";
        char* argv[] = { const_cast<char*>("/usr/bin/python3"), script.data(), nullptr };
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv, environ) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&fa);
        // The child's ends are closed here so that a script which dies before printing gives end
        // of file on the read below, not an endless wait.
        close(to_server[0]);
        close(from_server[1]);
        in = to_server[1];
        out = from_server[0];
        char buf[32] = {};
        // One byte of the zeroed buffer is left unread, so atoi always finds a terminator.
        if (read(out, buf, sizeof buf - 1) <= 0)
            std::abort();
        port = std::atoi(buf);
    }
    // The pipe must close before waitpid: the server leaves when its stdin ends, and waiting first
    // would block for good.
    ~ScopeServer()
    {
        close(in);
        close(out);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    pid_t pid = -1;
    int in = -1, out = -1, port = 0;
};

} // namespace

// A scope limited to a path holds against dot segments, plain or percent-encoded, in the
// first address and in a redirect: the pattern judges the address the server receives.
TEST(HttpService, DotSegmentsDoNotLeaveAPathScope)
{
    ScopeServer server;
    auto base = fmt::format("http://127.0.0.1:{}", server.port);
    // The pattern needs the real port, so the server starts first. It admits /ok, what lies under
    // it, and /__log.
    ServicesEnv env(
        Json { { "httpScopePattern", fmt::format("^http://127\\.0\\.0\\.1:{}/(ok(/.*)?|__log)$", server.port) } }
            .dump());
    HostSession host;
    // As plain text, most of these match the pattern through "/ok/" and are refused only once the
    // dots are resolved: /ok/a/../../other?x=1 goes back over a and ok and becomes /other?x=1. The
    // last path is itself in scope, so its refusal comes from the redirect it leads to.
    for (const char* path : { "/ok/../other", "/ok/%2e%2e/other", "/ok/.%2E/other", "/ok/./sub/../../other",
             "/ok/%2E%2e/%2e%2E/other", "/ok/a/../../other?x=1", "/ok/hop-encoded" }) {
        auto r = host.call("shell|http.fetch", Json { { "url", base + path } });
        EXPECT_EQ(r["ok"], false) << path << " " << r;
        EXPECT_NE(r.value("error", "").find("not allowed on the configured scope"), std::string::npos)
            << path << " " << r;
    }
    // Inside the scope the normalised address is what is requested and reported.
    auto inside = host.call("shell|http.fetch", Json { { "url", base + "/ok/a/../%62#frag" } });
    EXPECT_EQ(inside["value"]["status"], 200) << inside;
    EXPECT_EQ(inside["value"]["url"], base + "/ok/b");
    EXPECT_EQ(inside["value"]["data"], "/ok/b");
    // The server's own list of requested paths shows that the refused addresses were stopped
    // before sending, not merely reported as errors afterwards.
    auto seen = host.call("shell|http.fetch", Json { { "url", base + "/__log" }, { "responseType", "json" } });
    ASSERT_EQ(seen["value"]["status"], 200) << seen;
    for (auto& p : seen["value"]["data"])
        EXPECT_EQ(p.get<std::string>().find("other"), std::string::npos) << seen;
}

TEST(HttpService, FetchesOnlyInsideTheScope)
{
    ScopeServer server;
    auto base = fmt::format("http://127.0.0.1:{}", server.port);

    // Any port and path on the loopback address is in scope here. The anchors make the pattern
    // cover the whole address, not a part of it.
    ServicesEnv env(Json { { "httpScopePattern", "^http://127\\.0\\.0\\.1:[0-9]+(/.*)?$" } }.dump());
    HostSession host;
    // The server returns the X-Token value as x-seen, which shows that request headers get
    // through. With the json response type, data is the parsed value and not a string.
    auto json = host.call("shell|http.fetch",
        Json { { "url", base + "/json" }, { "headers", { { "X-Token", "t1" } } }, { "responseType", "json" } });
    EXPECT_EQ(json["value"]["status"], 200) << json;
    EXPECT_EQ(json["value"]["data"], Json::parse(R"({"issues":[1,2]})"));
    EXPECT_EQ(json["value"]["headers"]["x-seen"], "t1");
    auto echo
        = host.call("shell|http.fetch", Json { { "url", base + "/echo" }, { "method", "POST" }, { "body", "ping" } });
    EXPECT_EQ(echo["value"]["data"], "ping");
    // /hop redirects to /json, and the reported url is the final one. A binary body arrives as
    // base64: these 24 characters are the 16 bytes of the JSON above.
    auto hop = host.call("shell|http.fetch", Json { { "url", base + "/hop" }, { "responseType", "binary" } });
    EXPECT_EQ(hop["value"]["url"], base + "/json");
    EXPECT_EQ(hop["value"]["data"], "eyJpc3N1ZXMiOlsxLDJdfQ==");

    // The second address begins in scope and is refused for where it redirects. The third host
    // merely begins with the loopback address: the pattern wants a colon after it and finds a dot.
    for (const std::string& url :
        std::vector<std::string> { "https://example.com/", base + "/away", "http://127.0.0.1.evil.dev:80/" }) {
        auto r = host.call("shell|http.fetch", Json { { "url", url } });
        EXPECT_EQ(r["ok"], false) << url;
        EXPECT_NE(r["error"].get<std::string>().find("not allowed on the configured scope"), std::string::npos) << r;
    }
}
