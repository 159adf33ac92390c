/*
 * Runs small shell scripts as companion programs through the host's command services and checks
 * what comes back. A test creates the environment, installs its scripts, then starts the host,
 * which is therefore destroyed before the environment. A spawn is answered at once with pid and
 * id; output and the end of the child follow as events named after that id, so tests wait for an
 * event before they read the list. An execute call instead returns the exit status and the whole
 * output in its reply.
 */
#include "services/fixture.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <thread>

using namespace kestrion;
using namespace kestrion::test;

namespace {

// Yields an empty string when the file cannot be opened, which ends_soon takes to mean that the
// process is gone.
std::string proc_stat(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    return std::string((std::istreambuf_iterator<char>(stat)), {});
}

// A killed process stays "R" until the kernel has torn it down, so look for a while:
// gone, or a zombie waiting for a parent that does not reap (some containers' init).
bool ends_soon(int pid)
{
    // Up to 30 s: a loaded machine may be slow to schedule the kill.
    for (int i = 0; i < 3000; ++i) {
        // The state letter follows the program name in parentheses. The name may itself contain
        // spaces or parentheses, so the last ")" is the one to look for: in "42 (sleep) S" it is
        // at 9 and the letter at 11. The empty check has to come first, because substr would throw
        // on an empty text.
        auto text = proc_stat(pid);
        if (text.empty() || text.substr(text.rfind(')') + 2, 1) == "Z")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

Json spawn_args(const std::string& program, const std::string& id, std::vector<std::string> args = {})
{
    // An empty vector becomes an empty JSON list, so `args` is present in every request built
    // here.
    return Json { { "program", program }, { "id", id }, { "args", args } };
}

bool closed(HostSession& host, const std::string& id) { return host.wait_event_named("command:" + id + ":close"); }

Json close_payload(HostSession& host, const std::string& id)
{
    // Without a close event the result is a null Json, so the caller's comparison fails with a
    // readable message.
    for (auto& e : host.events())
        if (e["event"] == "command:" + id + ":close")
            return e["payload"];
    return Json();
}

} // namespace

TEST(CommandService, SplitsLinesOfBothStreamsAndClosesAfterTheLast)
{
    ServicesEnv env;
    // CRLF, an empty line, invalid UTF-8 and a last line without a line feed on each stream.
    env.program("qzp", "printf 'one\\r\\ntwo\\n\\n\\377x\\ntail' ; printf 'e1\\r\\ne2' >&2\n");
    HostSession host;
    // The request names "cli" while the installed file is "qzp": callers use a program name, not a
    // file name.
    auto r = host.call("shell|command.spawn", spawn_args("cli", "run1", { "run" }));
    ASSERT_EQ(r["ok"], true) << r;
    EXPECT_GT(r["value"]["pid"].get<int>(), 0);
    EXPECT_EQ(r["value"]["id"], "run1");
    ASSERT_TRUE(closed(host, "run1"));
    auto events = host.events();
    // The carriage return is dropped, the empty line is kept, and the byte 0xFF, which is invalid
    // in UTF-8, arrives as the replacement character U+FFFD. The unfinished "tail" is delivered
    // when the stream ends.
    EXPECT_EQ(payloads(events, "command:run1:stdout"),
        (std::vector<std::string> { "one", "two", "", "\xEF\xBF\xBDx", "tail" }));
    EXPECT_EQ(payloads(events, "command:run1:stderr"), (std::vector<std::string> { "e1", "e2" }));
    // Close has to be the last event, since a listener may stop listening once it sees it.
    EXPECT_EQ(events.back()["event"], "command:run1:close");
    EXPECT_EQ(events.back()["payload"], Json::parse(R"({"code":0,"signal":null})"));
    EXPECT_EQ(events.back()["window"], "main");
}

TEST(CommandService, TenMegabytesOnBothStreamsArriveWhole)
{
    ServicesEnv env;
    // 10 MiB of 100-byte lines on stdout while stderr gets 1 MiB: neither pipe may stall the other.
    env.program("qzp",
        "line=$(printf '%099d' 7)\n"
        "(i=0; while [ $i -lt 10486 ]; do echo $line >&2; i=$((i+1)); done) &\n"
        "yes $line | head -c 10485760\n"
        "wait\n");
    HostSession host;
    ASSERT_EQ(host.call("shell|command.spawn", spawn_args("cli", "big"))["ok"], true);
    ASSERT_TRUE(closed(host, "big"));
    auto events = host.events();
    size_t out_lines = 0, out_bytes = 0, err_lines = 0, out_events = 0;
    bool after_close = false;
    // The list is in order of arrival, so one flag is enough to catch output that comes after the
    // close.
    for (auto& e : events) {
        auto name = e["event"].get<std::string>();
        if (name == "command:big:close")
            after_close = true;
        else if (name == "command:big:stdout") {
            EXPECT_FALSE(after_close);
            ++out_events;
            for (auto& line : e["payload"]) {
                ++out_lines;
                // Adds one for the line feed that was stripped. The final partial line gets one
                // too although it had none, hence the extra 1 in the expected total.
                out_bytes += line.get<std::string>().size() + 1;
            }
        } else if (name == "command:big:stderr") {
            EXPECT_FALSE(after_close);
            err_lines += e["payload"].size();
        }
    }
    // 10485760 / 100 leaves a remainder of 60.
    EXPECT_EQ(out_lines, 104858u); // 104857 whole lines and a partial one of 60 bytes
    EXPECT_EQ(out_bytes, 10485760u + 1);
    EXPECT_EQ(err_lines, 10486u);
    // Lines that arrive together travel together.
    EXPECT_LT(out_events * 4, out_lines);

    // The same script through execute: the output is returned unsplit, so the byte counts are
    // exact and need no correction for line feeds.
    auto exec = host.call("shell|command.execute", Json { { "program", "cli" } });
    ASSERT_EQ(exec["ok"], true);
    EXPECT_EQ(exec["value"]["stdout"].get<std::string>().size(), 10485760u);
    EXPECT_EQ(exec["value"]["stderr"].get<std::string>().size(), 10486u * 100);
}

TEST(CommandService, WritesReachStdin)
{
    ServicesEnv env;
    // The script echoes each line it reads until the stop line, where it exits with 5, a code that
    // is easy to tell from a normal end.
    env.program("qzp-recorder",
        "while read -r cmd; do\n"
        "  [ \"$cmd\" = \"stop_recording::_::\" ] && exit 5\n"
        "  echo \"got $cmd\"\n"
        "done\n");
    HostSession host;
    ASSERT_EQ(host.call("shell|command.spawn", spawn_args("recorder", "rec"))["ok"], true);
    // The data has to bring its own line feed, as the script's `read` waits for a complete line.
    ASSERT_EQ(host.call("shell|command.write", Json { { "id", "rec" }, { "data", "page_title::_::\n" } })["ok"], true);
    // Shows that the first write was read while the child was still running, before the next one
    // ends it.
    ASSERT_TRUE(host.wait_event([](const Json& e) { return e["payload"] == Json::array({ "got page_title::_::" }); }));
    ASSERT_EQ(host.call("shell|command.write",
                  Json { { "id", "rec" }, { "data", "c3RvcF9yZWNvcmRpbmc6Ol86Ogo=" }, { "encoding", "base64" } })["ok"],
        true);
    ASSERT_TRUE(closed(host, "rec"));
    // The script has a single exit with 5, in the branch for its stop line, so the encoded write
    // must have reached it as that line.
    EXPECT_EQ(close_payload(host, "rec")["code"], 5);
    // Once the child has closed, its id no longer accepts writes.
    auto late = host.call("shell|command.write", Json { { "id", "rec" }, { "data", "x\n" } });
    EXPECT_EQ(late["ok"], false);
    EXPECT_NE(late["error"].get<std::string>().find("no running child"), std::string::npos);
}

TEST(CommandService, KillStopsTheWholeTree)
{
    ServicesEnv env;
    // The shell starts a process of its own, prints its pid and waits, so there are two processes
    // to stop.
    env.program("kestrion-agent", "sleep 1000 &\necho \"grandchild $!\"\nwait\n");
    HostSession host;
    ASSERT_EQ(host.call("shell|command.spawn", spawn_args("kestrion-agent", "agent"))["ok"], true);
    // The pid of the inner process is known only from this output; a kill sent earlier might come
    // before it was printed.
    ASSERT_TRUE(host.wait_event([](const Json& e) { return e["event"] == "command:agent:stdout"; }));
    auto line = payloads(host.events(), "command:agent:stdout").front();
    int grandchild = std::stoi(line.substr(line.find(' ') + 1));
    ASSERT_EQ(host.call("shell|command.kill", Json { { "id", "agent" } })["ok"], true);
    ASSERT_TRUE(closed(host, "agent"));
    // A child ended by a signal has a null code; 9 is SIGKILL.
    EXPECT_EQ(close_payload(host, "agent"), Json::parse(R"({"code":null,"signal":9})"));
    // Killing the shell alone would leave the inner sleep running for its 1000 seconds.
    EXPECT_TRUE(ends_soon(grandchild)) << proc_stat(grandchild);
}

TEST(CommandService, ExitHookKillsChildrenWhenTheHostEnds)
{
    ServicesEnv env;
    // `exec` replaces the shell with sleep, so the pid in the reply is the long-running process
    // itself.
    env.program("qzp-vector-db", "echo started\nexec sleep 1000\n");
    HostSession host;
    auto r = host.call("shell|command.spawn", spawn_args("qzp-vector-db", "vdb"));
    ASSERT_EQ(r["ok"], true);
    int pid = r["value"]["pid"].get<int>();
    // Makes sure the child is up before the host ends; otherwise the test could pass without a
    // running child.
    ASSERT_TRUE(host.wait_event_named("command:vdb:stdout"));
    EXPECT_EQ(host.finish(), 0);
    EXPECT_TRUE(ends_soon(pid)) << proc_stat(pid);
}

TEST(CommandService, ExecuteReportsCodeSignalAndOutput)
{
    ServicesEnv env;
    env.program("qzp",
        "case \"$1\" in\n"
        "  ok) echo \"v1.2.3\"; exit 0;;\n"
        "  fail) echo 'bad' >&2; exit 42;;\n"
        "  term) kill -TERM $$;;\n"
        "  cwd) pwd;;\n"
        "  env) echo \"$KESTRION_TEST_MARK\";;\n"
        "esac\n");
    // Set before the host starts, because the variable has to pass from the test to the host and
    // from there to the script.
    setenv("KESTRION_TEST_MARK", "inherited", 1);
    HostSession host;
    // Exactly one of code and signal is null in each row: a normal exit has a code, a killed child
    // a signal. The "cwd" row also fixes the default working directory, the folder of the
    // programs.
    struct Case {
        std::vector<std::string> args;
        Json code, signal;
        std::string out, err;
    } cases[] = {
        { { "ok" }, 0, nullptr, "v1.2.3\n", "" },
        { { "fail" }, 42, nullptr, "", "bad\n" },
        { { "term" }, nullptr, SIGTERM, "", "" },
        { { "cwd" }, 0, nullptr, env.deps().string() + "\n", "" },
        { { "env" }, 0, nullptr, "inherited\n", "" },
    };
    for (auto& c : cases) {
        auto r = host.call("shell|command.execute", Json { { "program", "cli" }, { "args", c.args } });
        ASSERT_EQ(r["ok"], true) << r;
        EXPECT_EQ(r["value"]["code"], c.code) << c.args[0];
        EXPECT_EQ(r["value"]["signal"], c.signal) << c.args[0];
        EXPECT_EQ(r["value"]["stdout"], c.out) << c.args[0];
        EXPECT_EQ(r["value"]["stderr"], c.err) << c.args[0];
    }
    auto in_tmp = host.call(
        "shell|command.execute", Json { { "program", "cli" }, { "args", { "cwd" } }, { "cwd", env.home().string() } });
    // `pwd` may print the path with links resolved, so the expected one is made canonical too.
    EXPECT_EQ(in_tmp["value"]["stdout"], fs::canonical(env.home()).string() + "\n");
}

TEST(CommandService, RefusesOtherProgramsAndMissingOnes)
{
    ServicesEnv env;
    env.program("qzp", "echo hi\n");
    // The script is executable and linked under an allowed name, so neither its mode nor its name
    // can be the cause of the refusal; the place it leads to is.
    write_file(env.home() / "evil", "#!/bin/sh\necho evil\n");
    chmod((env.home() / "evil").c_str(), 0755);
    fs::create_symlink(env.home() / "evil", env.deps() / "qzp-vector-db");
    HostSession host;
    // Programs are matched by name, not by path: "./qzp" is refused although that file is
    // installed. "recorder" is an allowed name without a file, which gives a different error.
    struct Case {
        Json args;
        std::string error_part;
    } cases[] = {
        { Json { { "program", "bash" }, { "args", { "-c", "id" } } }, "is not allowed" },
        { Json { { "program", "cmd-windows" } }, "is not allowed" },
        { Json { { "program", "./qzp" } }, "is not allowed" },
        { Json { { "program", "/bin/sh" } }, "is not allowed" },
        { Json { { "program", "qzp-vector-db" } }, "lies outside" },
        { Json { { "program", "recorder" } }, "not found" },
        { Json { { "program", "cli" }, { "cwd", "/nonexistent-dir" } }, "invalid working directory" },
        { Json { { "program", "cli" }, { "args", "not a list" } }, "invalid argument `args`" },
    };
    // Both services have to apply the same checks. The requests carry no id, and spawn still has
    // to report the fault listed in the row.
    for (auto& c : cases)
        for (const char* service : { "shell|command.spawn", "shell|command.execute" }) {
            auto r = host.call(service, c.args);
            ASSERT_EQ(r["ok"], false) << service << " " << c.args;
            EXPECT_NE(r["error"].get<std::string>().find(c.error_part), std::string::npos) << r;
        }
    auto missing = host.call("shell|command.spawn", Json { { "program", "recorder" } });
    EXPECT_NE(missing["error"].get<std::string>().find("(os error 2)"), std::string::npos) << missing;
    ASSERT_EQ(host.call("shell|command.spawn", spawn_args("cli", "same"))["ok"], true);
    auto dup = host.call("shell|command.spawn", spawn_args("cli", "same"));
    if (dup["ok"] == false) // the first may have ended already, freeing the id
        EXPECT_NE(dup["error"].get<std::string>().find("already in use"), std::string::npos);
    // The id becomes part of event names, and one with a space and "!" is refused.
    EXPECT_EQ(host.call("shell|command.spawn", spawn_args("cli", "bad id!"))["ok"], false);
}
