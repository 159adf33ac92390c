/*
 * Turns fatal signals, std::terminate and reported exceptions into Sentry events and posts them to
 * the server of the DSN. A dying process only writes a spool file; a later start with a DSN reads
 * it, deletes it and queues the report. Exceptions caught while running go straight to the outbox,
 * which one sender thread empties, so callers do not wait for the network. The shared State has
 * one mutex that is not recursive: build_event and enqueue lock it themselves and must be called
 * without it. initialize_crash_reporting comes first, and the Guard it returns stops the client.
 */
#include "shell/crash_reporting.hpp"

#include "shell/system_facts.hpp"
#include "support/crypto.hpp"
#include "support/dirs.hpp"
#include "support/http_client.hpp"
#include "support/settings.hpp"
#include "support/utf8.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace kestrion::crash {

namespace {

    constexpr std::size_t kMaxBreadcrumbs = 100;

    // Uses UTC, which the literal Z at the end of the format promises, in whole seconds.
    std::string now_iso()
    {
        auto now = std::chrono::system_clock::now();
        auto secs = std::chrono::system_clock::to_time_t(now);
        std::tm tm {};
        gmtime_r(&secs, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
        return buf;
    }

    // Gives 32 lowercase hex digits from 16 bytes; the padding matters, as a byte of 5 must become
    // "05".
    std::string event_id()
    {
        auto b = crypto::random_bytes(16);
        std::string out;
        for (auto c : b)
            out += fmt::format("{:02x}", c);
        return out;
    }

    // One condition variable serves two kinds of waiters, the sender waiting for work and flush
    // waiting for the end of it, so changes are announced with notify_all.
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool active = false;
        std::optional<Dsn> dsn;
        std::deque<Json> breadcrumbs;
        std::deque<std::string> outbox;
        // Counts reports taken from the outbox but not finished. Without it flush could return
        // while the last report is still being posted.
        std::size_t in_flight = 0;
        std::thread sender;
        bool stopping = false;
    };

    State& state()
    {
        static State* s = new State; // outlives static destruction: signal paths may still use it
        return *s;
    }

    // Spool path kept in a fixed buffer so the signal handler needs no allocation.
    char g_spool_path[4096] = {};
    // An empty first byte in either path means there is nowhere to spool; the guard's destructor
    // sets it again.
    char g_spool_temp_path[4096] = {};
    std::terminate_handler g_previous_terminate = nullptr;

    // write may accept only part of the data, so the loop moves on by what was taken. On a failure
    // it gives up, as a dying process has no one to tell.
    void write_all(int fd, const char* s, std::size_t n)
    {
        while (n) {
            ssize_t w = ::write(fd, s, n);
            if (w <= 0)
                return;
            s += w;
            n -= static_cast<std::size_t>(w);
        }
    }

    void write_str(int fd, const char* s) { write_all(fd, s, std::strlen(s)); }

    // Formats by hand, since stdio is not allowed in a signal handler. Digits are filled in from
    // the end of the buffer: 11 puts '1' at index 22 and '1' at 21, and the text starts at 21. The
    // do loop makes 0 print as "0".
    void write_num(int fd, long v)
    {
        char buf[24];
        int i = 23;
        buf[i] = 0;
        bool neg = v < 0;
        unsigned long u = neg ? static_cast<unsigned long>(-v) : static_cast<unsigned long>(v);
        do {
            buf[--i] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u && i > 1);
        if (neg)
            buf[--i] = '-';
        write_str(fd, buf + i);
    }

    // Async-signal-safe: open, write, backtrace_symbols_fd (primed at start-up), close, rename.
    // The spool is written beside its place and renamed there, so the next start reads a whole
    // report or none.
    void spool_fatal(const char* kind, int signo, const char* message = nullptr, std::size_t message_len = 0)
    {
        if (!g_spool_path[0] || !g_spool_temp_path[0])
            return;
        // The mode keeps the report readable by the owner only, and O_NOFOLLOW makes the open fail
        // if a symbolic link sits at the temporary path.
        int fd = ::open(g_spool_temp_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return;
        // These line prefixes are the file format that send_spooled_crash parses; change both
        // together.
        write_str(fd, "kind ");
        write_str(fd, kind);
        write_str(fd, "\nsignal ");
        write_num(fd, signo);
        write_str(fd, "\nframes\n");
        void* frames[64];
        int n = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, n, fd);
        if (message) {
            write_str(fd, "message ");
            write_all(fd, message, message_len);
            write_str(fd, "\n");
        }
        ::close(fd);
        ::rename(g_spool_temp_path, g_spool_path);
    }

    // Puts the default action back and raises the signal again, so the process still dies by that
    // signal and its parent sees the true cause. The signal is blocked while its handler runs, so
    // the raised one takes effect when this function returns.
    void on_fatal_signal(int signo)
    {
        spool_fatal("signal", signo);
        std::signal(signo, SIG_DFL);
        ::raise(signo);
    }

    // Rethrows the current exception to get at its text. Without an exception, or with one not
    // derived from std::exception, the default text stays. The text is cut to 500 bytes, which can
    // split a UTF-8 character, hence the pass through utf8::lossy.
    void on_terminate()
    {
        std::string what = "terminate called";
        if (auto e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                what = ex.what();
            } catch (...) {
            }
        }
        // Spool first (it survives even if the process dies before sending); the message goes in
        // as the spool's last line.
        auto safe = utf8::lossy(what.substr(0, 500));
        // The number is SIGABRT because that is how the process ends below; the reader names this
        // kind of report by "terminate" and not by the signal.
        spool_fatal("terminate", SIGABRT, safe.data(), safe.size());
        // The abort below must not overwrite this spool through the SIGABRT handler.
        std::signal(SIGABRT, SIG_DFL);
        std::abort();
    }

    // Covers the signals that initialize_crash_reporting handles; another number, such as 15,
    // becomes "signal 15".
    std::string signal_name(int s)
    {
        switch (s) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        default:
            return fmt::format("signal {}", s);
        }
    }

    Json frames_of(const std::vector<std::string>& lines)
    {
        // Sentry lists frames outermost first; backtraces come innermost first.
        Json frames = Json::array();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            Json f { { "function", utf8::lossy(*it) } };
            // A line like "app(+0x12) [0x55d0]" yields the address "0x55d0" without its brackets.
            // A line with no such part keeps only its function text.
            auto open = it->find("[0x");
            if (open != std::string::npos) {
                auto close = it->find(']', open);
                if (close != std::string::npos)
                    f["instruction_addr"] = it->substr(open + 1, close - open - 1);
            }
            frames.push_back(f);
        }
        return frames;
    }

    // For ordinary code only: backtrace_symbols allocates, which a signal handler must not do. If
    // it fails the list is empty and the event goes out without a stack trace.
    Json current_frames()
    {
        void* raw[64];
        int n = ::backtrace(raw, 64);
        std::vector<std::string> lines;
        if (char** sym = ::backtrace_symbols(raw, n)) {
            for (int i = 0; i < n; ++i)
                lines.emplace_back(sym[i]);
            // The array and its strings are one allocation, so a single free releases them all.
            std::free(sym);
        }
        return frames_of(lines);
    }

    // An envelope is a header line, an item header line and the payload. The payload is dumped
    // once and reused, because "length" must match the bytes sent, not counting the newline after
    // them.
    std::string envelope_for(const Json& event, const Dsn& dsn)
    {
        auto payload = dump_json(event);
        Json header { { "event_id", event["event_id"] }, { "sent_at", now_iso() },
            { "dsn", fmt::format("{}://{}@{}/{}", dsn.scheme, dsn.public_key, dsn.host, dsn.project_id) } };
        Json item { { "type", "event" }, { "length", payload.size() }, { "content_type", "application/json" } };
        return dump_json(header) + "\n" + dump_json(item) + "\n" + payload + "\n";
    }

    void post_envelope(const Dsn& dsn, const std::string& body)
    {
        http::Request req;
        req.method = "POST";
        req.url = dsn.envelope_url();
        req.headers = { { "Content-Type", "application/x-sentry-envelope" },
            { "X-Sentry-Auth",
                fmt::format("Sentry sentry_version=7, sentry_key={}, sentry_client=kestrion-native/{}", dsn.public_key,
                    kAppVersion) } };
        req.body = body;
        // Shorter than the 20 seconds flush waits, so one slow request alone does not use up that
        // wait.
        req.timeout = std::chrono::seconds(15);
        // Keeps the report and the key with the host named in the DSN.
        req.follow_redirects = false;
        // Delivery is best effort: a report that cannot be sent is dropped.
        (void)http::perform(req);
    }

    void sender_loop()
    {
        auto& s = state();
        std::unique_lock lock(s.mutex);
        for (;;) {
            s.cv.wait(lock, [&] { return s.stopping || !s.outbox.empty(); });
            // Stopping alone does not end the loop: reports still queued are sent first, and the
            // thread leaves once the outbox is empty.
            if (s.outbox.empty() && s.stopping)
                return;
            auto body = std::move(s.outbox.front());
            s.outbox.pop_front();
            // Raised under the same lock as the pop, so flush cannot see an empty outbox and a
            // zero count while this report is pending.
            ++s.in_flight;
            auto dsn = *s.dsn;
            // The lock is dropped for the request, so other threads can add breadcrumbs and
            // reports meanwhile; body and dsn are local by then.
            lock.unlock();
            post_envelope(dsn, body);
            lock.lock();
            --s.in_flight;
            // Wakes flush, which waits for the count to reach zero.
            s.cv.notify_all();
        }
    }

    // Drops the event when there is no DSN. No sender runs in that case, so a queued report would
    // stay and hold flush up until its timeout.
    void enqueue(const Json& event)
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        if (!s.active || !s.dsn)
            return;
        s.outbox.push_back(envelope_for(event, *s.dsn));
        s.cv.notify_all();
    }

    // Needs g_spool_path set and the client active, or enqueue drops the report after the file is
    // gone. Must be called without the mutex.
    void send_spooled_crash()
    {
        std::ifstream in(g_spool_path);
        if (!in)
            return;
        std::string line, kind = "signal", message;
        int signo = 0;
        std::vector<std::string> frames;
        bool in_frames = false;
        while (std::getline(in, line)) {
            if (line.rfind("kind ", 0) == 0)
                kind = line.substr(5);
            else if (line.rfind("signal ", 0) == 0)
                signo = std::atoi(line.c_str() + 7);
            else if (line == "frames")
                in_frames = true;
            else if (line.rfind("message ", 0) == 0) {
                message = line.substr(8);
                in_frames = false;
            } else if (in_frames)
                frames.push_back(line);
        }
        // The file is removed before the report is queued, so a crash is reported at most once,
        // even if the delivery fails.
        in.close();
        ::unlink(g_spool_path);
        // The line "signal 11" gives the type "SIGSEGV" and the value "Fatal signal SIGSEGV"; a
        // terminate report uses its message as the value instead.
        auto type = kind == "terminate" ? std::string("std::terminate") : signal_name(signo);
        auto value = kind == "terminate" ? (message.empty() ? "terminate called" : message)
                                         : "Fatal signal " + signal_name(signo);
        auto event = build_event("fatal", type, value, frames_of(frames));
        // build_event puts exactly one exception into the list, so index 0 exists.
        event["exception"]["values"][0]["mechanism"] = Json { { "type", kind }, { "handled", false } };
        enqueue(event);
    }

} // namespace

std::string preference_file_path() { return dirs::app_data_dir() + "/.preferences/user.preference"; }

// A file that stat cannot find leaves reporting on, while one that is there but cannot be read or
// parsed turns it off, since the user's choice is then unknown. In a readable file only the
// boolean true disables it; the string "true" does not.
bool crash_reporting_enabled(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return true;
    std::ifstream in(path, std::ios::binary);
    // The directory test is separate because opening a directory as a stream can succeed.
    if (!in || S_ISDIR(st.st_mode))
        return false;
    std::stringstream buf;
    buf << in.rdbuf();
    if (in.bad())
        return false;
    auto text = buf.str();
    if (!utf8::is_valid(text))
        return false;
    auto doc = parse_json(text);
    if (doc.is_discarded())
        return false;
    if (doc.is_object()) {
        auto it = doc.find("disableHealthCheck");
        if (it != doc.end() && it->is_boolean() && it->get<bool>())
            return false;
    }
    return true;
}

// Project 42 on a host becomes the path /api/42/envelope/; the key is not part of it and travels
// in a header.
std::string Dsn::envelope_url() const { return fmt::format("{}://{}/api/{}/envelope/", scheme, host, project_id); }

// After the scheme, "k:x@host:8080/42" has '@' at 3 and the last '/' at 13. That gives the key
// "k", the host "host:8080" and the project "42"; the part of the key after the colon is dropped.
std::optional<Dsn> parse_dsn(const std::string& text)
{
    auto sep = text.find("://");
    if (sep == std::string::npos)
        return std::nullopt;
    Dsn d;
    d.scheme = text.substr(0, sep);
    if (d.scheme != "https" && d.scheme != "http")
        return std::nullopt;
    auto rest = text.substr(sep + 3);
    auto at = rest.find('@');
    auto slash = rest.rfind('/');
    if (at == std::string::npos || slash == std::string::npos || slash < at)
        return std::nullopt;
    d.public_key = rest.substr(0, at);
    if (auto colon = d.public_key.find(':'); colon != std::string::npos)
        d.public_key.resize(colon);
    d.host = rest.substr(at + 1, slash - at - 1);
    d.project_id = rest.substr(slash + 1);
    // The project id goes into the request path, so anything but digits is refused.
    if (d.public_key.empty() || d.host.empty() || d.project_id.empty()
        || d.project_id.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return d;
}

std::string release_text() { return fmt::format("{} @ {}", kProductName, kAppVersion); }

// Copies the breadcrumbs under the lock and builds the rest without it. It does not check whether
// the client is active; enqueue does that.
Json build_event(const std::string& level, const std::string& type, const std::string& value, const Json& frames)
{
    auto& s = state();
    Json crumbs = Json::array();
    {
        std::lock_guard lock(s.mutex);
        for (auto& b : s.breadcrumbs)
            crumbs.push_back(b);
    }
    Json exception { { "type", type }, { "value", utf8::lossy(value) } };
    // With no frames the stacktrace key is left out rather than sent empty.
    if (!frames.empty())
        exception["stacktrace"] = Json { { "frames", frames } };
    auto mem = system_facts::parse_meminfo([] {
        std::ifstream in("/proc/meminfo");
        std::stringstream b;
        b << in.rdbuf();
        return b.str();
    }());
    return Json {
        { "event_id", event_id() },
        { "timestamp", now_iso() },
        { "platform", "native" },
        { "level", level },
        { "release", release_text() },
        { "sdk", { { "name", "kestrion.native" }, { "version", kAppVersion } } },
        { "exception", { { "values", Json::array({ exception }) } } },
        { "breadcrumbs", { { "values", crumbs } } },
        { "contexts",
            { { "os",
                  { { "name", system_facts::SYSTEM_NAME() }, { "version", system_facts::OS_VERSION() },
                      { "kernel_version", system_facts::KERNEL_VERSION() } } },
                { "device", { { "arch", system_facts::CPU_ARCH() }, { "memory_size", mem.total_bytes.value_or(0) } } },
                { "runtime", { { "name", "kestrion" }, { "version", kAppVersion } } } } },
    };
}

void add_breadcrumb(const std::string& category, const std::string& message)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.active)
        return;
    s.breadcrumbs.push_back(Json { { "timestamp", now_iso() }, { "category", category }, { "message", message } });
    // The oldest go first: the 101st breadcrumb pushes out the first.
    while (s.breadcrumbs.size() > kMaxBreadcrumbs)
        s.breadcrumbs.pop_front();
}

void report_exception(const std::string& where, const std::string& what)
{
    {
        // An inactive client returns before the costly backtrace. The inner scope releases the
        // mutex, which build_event and enqueue lock again; enqueue repeats the check, as the state
        // can change in between.
        auto& s = state();
        std::lock_guard lock(s.mutex);
        if (!s.active)
            return;
    }
    auto event = build_event("error", "exception", what, current_frames());
    event["exception"]["values"][0]["mechanism"] = Json { { "type", "command" }, { "handled", true } };
    event["tags"] = Json { { "command", where } };
    enqueue(event);
}

// Waits 20 seconds at the longest and then returns even if reports are still pending, without
// telling the caller.
void flush()
{
    auto& s = state();
    std::unique_lock lock(s.mutex);
    s.cv.wait_for(lock, std::chrono::seconds(20), [&] { return s.outbox.empty() && s.in_flight == 0; });
}

// The order matters: state and DSN, spool paths, sender, the old spool, and only then the
// handlers. The handlers need the paths, and a new crash must not replace the old spool before it
// is read.
std::unique_ptr<Guard> initialize_crash_reporting(const std::string& spool_dir)
{
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        // The client is already running, so nothing is set up a second time.
        if (s.active)
            return std::make_unique<Guard>();
        s.dsn = parse_dsn(Settings::get().text("crashReportDsn"));
        s.active = true;
        s.stopping = false;
        s.breadcrumbs.clear();
    }
    ::mkdir(spool_dir.c_str(), 0700);
    auto path = spool_dir + "/native-crash.spool";
    std::snprintf(g_spool_path, sizeof g_spool_path, "%s", path.c_str());
    // One per process: two crashing at once never write into one file.
    std::snprintf(g_spool_temp_path, sizeof g_spool_temp_path, "%s.%ld", path.c_str(), static_cast<long>(::getpid()));
    {
        std::lock_guard lock(s.mutex);
        // Without a DSN there is nothing to send and no thread is started.
        if (s.dsn && !s.sender.joinable())
            s.sender = std::thread(sender_loop);
    }
    // With no DSN the old spool stays on disk for a later start that has one.
    if (s.dsn)
        send_spooled_crash();
    // backtrace() loads libgcc on first use; do it now, outside any signal handler.
    void* prime[1];
    ::backtrace(prime, 1);
    for (int sig : { SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL }) {
        struct sigaction sa { };
        sa.sa_handler = on_fatal_signal;
        sigemptyset(&sa.sa_mask);
        // SA_RESETHAND gives a second fault inside the handler the default action, so it ends the
        // process instead of looping. SA_ONSTACK uses the thread's alternate stack where one is
        // set, which lets a stack overflow be handled.
        sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
        sigaction(sig, &sa, nullptr);
    }
    // The earlier handler is kept so that the guard can put it back.
    g_previous_terminate = std::set_terminate(on_terminate);
    return std::make_unique<Guard>();
}

// Delivers what is queued while the sender still runs, then stops and joins it, and takes the
// handlers away last, so a crash during the wait is still spooled.
Guard::~Guard()
{
    auto& s = state();
    flush();
    {
        std::lock_guard lock(s.mutex);
        s.active = false;
        // Set under the lock so the sender cannot miss it between testing its condition and going
        // to sleep.
        s.stopping = true;
        s.cv.notify_all();
    }
    // Joined without the mutex, which the sender needs in order to finish. After a flush that
    // timed out this can take longer, because the sender still empties the outbox.
    if (s.sender.joinable())
        s.sender.join();
    for (int sig : { SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL })
        std::signal(sig, SIG_DFL);
    if (g_previous_terminate)
        std::set_terminate(g_previous_terminate);
    // Cleared after the handlers are gone; from here on spool_fatal returns without writing.
    g_spool_path[0] = 0;
    g_spool_temp_path[0] = 0;
}

} // namespace kestrion::crash
