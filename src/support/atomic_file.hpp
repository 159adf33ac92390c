#pragma once

// Whole-file writes that a reader, a second writer or a kill part way through never see half
// done: the content goes into a temporary file in the target's folder, is synced, and is then
// renamed over the target; the folder is synced last.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kestrion::atomic_file {

// Where a replacement failed: making the temporary file, writing and syncing it, or putting it
// in place. Nothing is left behind by a failure, and the target is as it was.
enum class Step { Create, Write, Commit };

struct Failure {
    Step step;
    int err;
};

using Outcome = std::expected<void, Failure>;

struct Options {
    // Mode of a file that is not there yet; the umask applies.
    mode_t create_mode = 0666;
    // Mode given whatever was there before; without it an existing file keeps its mode. An
    // existing file keeps its owner and group where this process may give them.
    std::optional<mode_t> mode;
    // Fails with EEXIST when the name is taken by anything, a dangling link included.
    bool exclusive = false;
    // A link at the name is replaced by the file; otherwise it is refused with ELOOP (the name
    // was resolved before, so a link found now was swapped in since).
    bool replace_link = false;
    // Builds the temporary as an unnamed file (nothing stays behind when the process is killed
    // while writing) where the file system allows; false always uses a named one.
    bool unnamed = true;
};

// Writes the content into fd from its start; answers 0 or an error number.
using Fill = std::function<int(int fd)>;

// Replaces the entry `name` of the folder held by `dir` (O_PATH will do) with a file holding
// what `fill` writes.
Outcome replace_at(int dir, const std::string& name, const Fill& fill, const Options& options = {});
Outcome replace_at(int dir, const std::string& name, std::string_view bytes, const Options& options = {});

// Writes all of bytes at fd's offset; answers 0 or an error number.
int write_all(int fd, std::string_view bytes);

// Whether a name is one of the temporaries above (watchers and listings pass over them).
bool is_temporary_name(std::string_view name);

// Syncs the folder held by dir (O_PATH will do); errors are ignored, the entries being in
// place already.
void sync_dir(int dir);

} // namespace kestrion::atomic_file
