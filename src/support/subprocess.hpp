#pragma once

#include "support/expected.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrion {

struct SubprocessOutput {
    int exit_code = -1; // -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

struct SubprocessOptions {
    std::string input; // written to stdin, then stdin is closed
    std::optional<std::string> cwd;
    std::map<std::string, std::string> env_set; // added to / replacing the inherited environment
};

// Starts argv[0] (looked up in PATH when it has no slash) with an argv, never a shell, and waits
// for it, draining both pipes. The error is the system's text for a program that cannot start,
// e.g. "No such file or directory (os error 2)".
Result<SubprocessOutput> run_subprocess(const std::vector<std::string>& argv, const SubprocessOptions& options = {});

} // namespace kestrion
