#pragma once

// Starting programs with an argv array (no shell) and reading both of their pipes on a
// thread of their own, split into lines.
#include "support/expected.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kestrion::services {

struct StartedProcess {
    pid_t pid = -1;
    int stdin_fd = -1; // -1 when stdin is /dev/null
    int stdout_fd = -1;
    int stderr_fd = -1;
};

// The child leads a process group of its own so that it can be stopped with everything it
// started; signal dispositions and mask are reset; the environment is inherited.
Result<StartedProcess> start_process(const std::filesystem::path& program, const std::vector<std::string>& args,
    const std::filesystem::path& cwd, bool with_stdin);

// Splits a byte stream into lines: the "\n" and a "\r" before it are removed, the text is made
// valid UTF-8 (invalid bytes become U+FFFD) and a last line without "\n" is flushed at the end.
class LineSplitter {
public:
    using Sink = std::function<void(std::string line)>;
    explicit LineSplitter(Sink sink)
        : m_sink(std::move(sink))
    {
    }
    void feed(std::string_view data);
    void finish();

private:
    void emit(std::string_view line);
    Sink m_sink;
    std::string m_partial;
};

// Reads both pipes until both end, calling on_data(stream, bytes) with stream 1 or 2; closes them.
// Returns the errno of a failed read or poll, else 0.
int drain_pipes(int stdout_fd, int stderr_fd, const std::function<void(int stream, std::string_view data)>& on_data);

struct ExitStatus {
    std::optional<int> code;
    std::optional<int> signal;
};

ExitStatus decode_wait_status(int status);

// Every live descendant of pid (children by parent id, recursively), read from /proc.
std::vector<pid_t> descendants_of(pid_t pid);

} // namespace kestrion::services
