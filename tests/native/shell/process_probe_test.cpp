/*
 * Tests two things against live system resources: stopping a process tree and probing a URL. The
 * tree tests fork bash scripts that log the signals they get, poll until the whole tree is up,
 * signal it and then see who is left. The probe test puts a working HTTP server, a listener that
 * never answers and a closed port next to malformed addresses, and checks both the verdict and the
 * time taken.
 */
#include "common/process.hpp"
#include "common/test_env.hpp"
#include "shell/probe.hpp"
#include "shell/process_util.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

using namespace kestrion;
using namespace kestrion::test;
using namespace std::chrono_literals;

namespace {

// Starts a bash script in a child process and returns its pid. The caller has to wait for that
// pid, or it stays behind as a zombie.
pid_t spawn(const std::string& script)
{
    pid_t pid = fork();
    if (pid == 0) {
        // Keep the test runner's pipes out of the tree: leftovers must not hold them open.
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execl("/bin/bash", "bash", "-c", script.c_str(), nullptr);
        // Reached only when execl fails; without it the child would carry on as a second copy of
        // the test runner.
        _exit(127);
    }
    return pid;
}

// Running, not merely an unreaped zombie (orphans may wait a while for their new parent).
bool alive(pid_t pid)
{
    // Signal 0 delivers nothing and just tests that the pid exists. It succeeds for zombies too,
    // hence the look at the state letter below.
    if (kill(pid, 0) != 0)
        return false;
    auto stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself contain ")" or spaces, so the search
    // runs from the end. In "42 (a) b) S 1" the last ")" is followed by a space and then the
    // state, S.
    auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

bool wait_for(const std::function<bool()>& cond, std::chrono::milliseconds limit = 30s)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    // One more check after the deadline, so a condition that came true during the last sleep still
    // counts.
    return cond();
}

bool has_line(const std::string& text, const std::string& line)
{
    // The newline put in front lets the first line match, and the one behind demands a complete
    // line: "parent" is not found in "parent-up", nor in a last line still lacking its newline.
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

void reap(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

TEST(ProcessTree, TermsEveryDescendantAndSparesTermIgnorers)
{
    TempDir dir;
    auto log = (dir / "log").string();
    // parent -> child -> grandchild, each logging the TERM it receives; plus a child that ignores TERM.
    auto script = [&](const std::string& name, const std::string& body) {
        // Each says it is up only once its trap is set: a TERM before that would end it unlogged.
        write_file(dir / (name + ".sh"),
            "trap 'echo " + name + " >> " + log + "; exit 0' TERM\necho " + name + "-up >> " + log + "\n" + body
                + "\n");
        return "bash " + (dir / (name + ".sh")).string();
    };
    // Built from the leaf upwards, because each script contains the command that starts the next.
    // The sleeps run in the background under wait since bash holds a trap back until a foreground
    // command ends, whereas wait is interrupted at once.
    auto grandchild = script("grandchild", "sleep 100 & wait");
    auto child = script("child", grandchild + " & sleep 100 & wait");
    // An ignored signal stays ignored in the programs a shell starts, so this script's sleep
    // outlives the TERM as well.
    write_file(dir / "stubborn.sh", "trap '' TERM\necho ready >> " + log + "\nsleep 100 & wait\nsleep 100\n");
    auto parent_cmd = script("parent", child + " & bash " + (dir / "stubborn.sh").string() + " & wait");
    pid_t parent = spawn(parent_cmd);
    ASSERT_TRUE(wait_for([&] {
        auto snap = process_util::snapshot();
        // parent, 2 children, grandchild, sleeps
        int below = 0;
        std::vector<pid_t> frontier { parent };
        while (!frontier.empty()) {
            auto p = frontier.back();
            frontier.pop_back();
            for (auto c : process_util::child_pids(snap, p)) {
                ++below;
                frontier.push_back(c);
            }
        }
        auto text = read_file(log);
        // Six is child, stubborn and grandchild plus one sleep under each of them. The log lines
        // are needed too, because a process shows up in the snapshot before its trap is set.
        return below >= 6 && has_line(text, "ready") && has_line(text, "parent-up") && has_line(text, "child-up")
            && has_line(text, "grandchild-up");
    }));
    // The pids are collected before the signal goes out: once a parent dies its children are
    // reparented, and a walk from the top would no longer reach them.
    auto snap = process_util::snapshot();
    std::vector<pid_t> kids = process_util::child_pids(snap, parent);
    std::vector<pid_t> everyone;
    for (std::vector<pid_t> frontier { parent }; !frontier.empty();) {
        auto p = frontier.back();
        frontier.pop_back();
        for (auto c : process_util::child_pids(snap, p)) {
            everyone.push_back(c);
            frontier.push_back(c);
        }
    }

    process_util::kill_process_with_children(static_cast<std::uint32_t>(parent));
    ASSERT_TRUE(wait_for([&] {
        auto text = read_file(log);
        return has_line(text, "parent") && has_line(text, "child") && has_line(text, "grandchild");
    })) << read_file(log);
    waitpid(parent, nullptr, 0);
    // The TERM-ignoring child survives.
    auto survivors = [&] {
        int n = 0;
        for (auto k : kids)
            n += alive(k);
        return n;
    };
    EXPECT_TRUE(wait_for([&] { return survivors() == 1; })) << survivors();
    // Looks again after a pause, so that a kill arriving late would show.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(survivors(), 1);
    for (auto k : everyone)
        kill(k, SIGKILL);
}

TEST(ProcessTree, SignalsNothingOutsideOwnTree)
{
    // An orphaned sleep is reparented away from us: it is not ours to stop.
    auto r = run_process({ "/bin/bash", "-c", "sleep 30 >/dev/null 2>&1 & echo $!" });
    // The sleep's output is redirected so that it does not hold the pipe open, which leaves the
    // pid printed by echo as the whole output.
    pid_t foreign = static_cast<pid_t>(std::stol(r.out));
    ASSERT_TRUE(alive(foreign));
    pid_t own = spawn("sleep 30");
    // As signed pids the large values turn negative: 4294967295 becomes -1, which kill takes as
    // every process it may signal, and 0 means the caller's own process group. 999999999 lies
    // above the highest pid Linux hands out.
    for (std::uint32_t pid : { static_cast<std::uint32_t>(foreign), 0u, 4294967295u, 2147483648u, 999999999u })
        process_util::kill_process_with_children(pid);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(alive(foreign));
    EXPECT_TRUE(alive(own));
    kill(foreign, SIGKILL);
    reap(own);
}

namespace {
class Server {
public:
    explicit Server(std::function<void(httplib::Server&)> setup)
    {
        setup(m_server);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(5ms);
    }
    ~Server()
    {
        m_server.stop();
        m_thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// A listener that never accepts: connections complete in the kernel, no head ever comes.
struct SilentListener {
    int fd = -1;
    int port = 0;
    SilentListener()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 8);
        // The port was left at zero, so the kernel picked a free one; getsockname reads back
        // which.
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentListener() { close(fd); }
};
} // namespace

TEST(Probe, AnyStatusIsAnAnswerAndTransportFailuresAreNot)
{
    Server server([](httplib::Server& s) {
        s.Get("/500", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        s.Get("/404", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        s.Get("/slow-body", [](const httplib::Request&, httplib::Response& res) {
            // A chunked response sends its head before the provider produces the body, so the
            // status is out well ahead of the six seconds spent here.
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(6s);
                sink.done();
                return true;
            });
        });
    });
    SilentListener silent;
    // Opening a listener and destroying it again yields a port that was just free and now refuses
    // connections.
    int closed_port;
    {
        SilentListener tmp;
        closed_port = tmp.port;
    }
    struct Case {
        std::string url;
        bool expected;
    };
    const Case cases[] = {
        { server.url("/500"), true },
        { server.url("/404"), true },
        { server.url("/slow-body"), true },
        { "http://127.0.0.1:" + std::to_string(silent.port) + "/", false },
        { "http://127.0.0.1:" + std::to_string(closed_port) + "/", false },
        { "not a url", false },
        { "ftp://127.0.0.1/", false },
    };
    for (auto& c : cases) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(proxy_request(c.url, 500), c.expected) << c.url;
        // The slow body must not be waited for: a bound well under its 6 s, well over the 500 ms
        // timeout on a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.url;
    }
}
