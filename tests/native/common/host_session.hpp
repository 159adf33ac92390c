#pragma once

// A running kestrion-host for tests that need to see events as they come: send messages,
// wait for a reply or for events matching a predicate. Ends the host when destroyed.
#include "common/host.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kestrion::test {

class HostSession {
public:
    HostSession()
    {
        int out = -1;
        m_pid = spawn_host(m_in, out);
        if (m_pid < 0)
            std::abort();
        signal(SIGPIPE, SIG_IGN);
        m_reader = std::thread([this, fd = out] { read_loop(fd); });
    }

    ~HostSession()
    {
        close_stdin();
        if (m_reader.joinable())
            m_reader.join();
        // After finish() the host is reaped; waitpid(-1) would wait for any other child.
        if (m_pid > 0) {
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }

    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Sends {"id", "cmd", "args"} and returns the id.
    long send(const std::string& cmd, const Json& args = Json::object())
    {
        long id = ++m_next_id;
        auto line = dump_json(Json { { "id", id }, { "cmd", cmd }, { "args", args } }) + "\n";
        size_t done = 0;
        while (done < line.size()) {
            ssize_t n = write(m_in, line.data() + done, line.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        return id;
    }

    // The reply to id; a null Json when none came in time.
    Json reply(long id, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, limit, [&] { return m_replies.count(id) > 0 || m_ended; });
        auto it = m_replies.find(id);
        return it == m_replies.end() ? Json() : it->second;
    }

    Json call(const std::string& cmd, const Json& args = Json::object()) { return reply(send(cmd, args)); }

    // Waits until some event seen so far satisfies pred; returns whether one did in time.
    bool wait_event(const std::function<bool(const Json&)>& pred, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        size_t seen = 0;
        bool found = false;
        m_cv.wait_for(lock, limit, [&] {
            for (; seen < m_events.size() && !found; ++seen)
                found = pred(m_events[seen]);
            return found || m_ended;
        });
        for (; seen < m_events.size() && !found; ++seen)
            found = pred(m_events[seen]);
        return found;
    }

    bool wait_event_named(const std::string& name, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        return wait_event([&](const Json& e) { return e["event"] == name; }, limit);
    }

    // Every event so far, in arrival order.
    std::vector<Json> events()
    {
        std::lock_guard lock(m_mutex);
        return { m_events.begin(), m_events.end() };
    }

    void close_stdin()
    {
        if (m_in >= 0)
            close(m_in);
        m_in = -1;
    }

    // Sends the host a signal (SIGKILL: it ends at once, mid-call, with no exit hooks).
    void signal_host(int sig) const
    {
        // kill(-1, …) would signal every process we may signal.
        if (m_pid > 0)
            ::kill(m_pid, sig);
    }

    // Closes stdin and waits for the host to end (it runs its exit hooks first).
    int finish()
    {
        close_stdin();
        if (m_reader.joinable())
            m_reader.join();
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    void read_loop(int fd)
    {
        std::string buf, chunk(65536, '\0');
        for (;;) {
            ssize_t n = read(fd, chunk.data(), chunk.size());
            if (n <= 0)
                break;
            buf.append(chunk.data(), static_cast<size_t>(n));
            size_t start = 0, nl;
            std::lock_guard lock(m_mutex);
            while ((nl = buf.find('\n', start)) != std::string::npos) {
                auto j = parse_json(std::string_view(buf).substr(start, nl - start));
                start = nl + 1;
                if (j.contains("event"))
                    m_events.push_back(std::move(j));
                else if (j.contains("id") && j["id"].is_number()) {
                    long id = j["id"].get<long>();
                    m_replies[id] = std::move(j);
                }
            }
            buf.erase(0, start);
            m_cv.notify_all();
        }
        close(fd);
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_cv.notify_all();
    }

    pid_t m_pid = -1;
    int m_in = -1;
    long m_next_id = 0;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<long, Json> m_replies;
    std::deque<Json> m_events;
    bool m_ended = false;
};

} // namespace kestrion::test
