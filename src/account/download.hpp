#pragma once

// Download and installation of a companion program packed as a zip archive.
#include "support/expected.hpp"
#include "support/json.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kestrion::download {

// Delivers one event to the calling window; a failed delivery is ignored.
using Emit = std::function<void(const std::string& event, const Json& payload)>;

struct DownloadRequest {
    std::string id;
    std::string url;
    std::string target_path;
    std::string source_name;
    std::string target_name;
};

// Fetches, unpacks, renames and marks executable; true only when the program is installed.
bool download_file(const Emit& emit, const DownloadRequest& request);

// The rule of the progress task, one tick at a time.
class ProgressRule {
public:
    explicit ProgressRule(std::uint64_t total)
        : m_total(total)
    {
    }
    enum class Step { End, Send, Wait };
    // Decides the tick for `received` bytes; on Send, `percentage` is set and the reported
    // count moves to `received`.
    Step tick(std::uint64_t received, double& percentage);

private:
    std::uint64_t m_total;
    std::uint64_t m_reported = 0;
};

// Only https, or plain http to a loopback address; the protocol list for the request.
Result<std::string> allowed_protocols(const std::string& url);

// Unpacks every entry of the zip archive below `dest` (an existing folder). Refuses absolute
// names, "..", links that leave `dest` and special files; modes are masked to 0777.
Result<void> extract_zip(const std::string& archive_path, const std::string& dest);
// The same checks with entry names written below the absolute `dest` path; used where the
// working folder cannot be made private to the unpacking thread.
Result<void> extract_zip_below(const std::string& archive_path, const std::string& dest);

} // namespace kestrion::download
