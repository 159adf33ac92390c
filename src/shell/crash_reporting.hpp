#pragma once

#include "support/json.hpp"

#include <memory>
#include <string>

namespace kestrion::crash {

// Reads the preference file and decides whether native crash reporting runs.
bool crash_reporting_enabled(const std::string& preference_path);
std::string preference_file_path();

struct Dsn {
    std::string scheme, public_key, host, project_id;
    std::string envelope_url() const;
};
// "scheme://key@host[:port]/project"; nullopt for anything else (an empty setting included).
std::optional<Dsn> parse_dsn(const std::string& text);

std::string release_text();

// The client stays active while its guard lives. Reports go to the DSN of the setting
// "crashReportDsn"; with no DSN set nothing is sent.
class Guard {
public:
    ~Guard();
};

// Starts the client: sends a crash spooled by a fatal signal in an earlier run, installs the
// fatal-signal and terminate handlers. `spool_dir` holds the spool file.
std::unique_ptr<Guard> initialize_crash_reporting(const std::string& spool_dir);

// A breadcrumb (category and a short message; never arguments or secrets). At most 100 kept.
void add_breadcrumb(const std::string& category, const std::string& message);
// Reports a caught exception of a command body as an error event (no arguments attached).
void report_exception(const std::string& where, const std::string& what);

// The event payload that would be sent, for tests.
Json build_event(const std::string& level, const std::string& type, const std::string& value, const Json& frames);
// Blocks until queued reports are delivered (tests, and before exit).
void flush();

} // namespace kestrion::crash
