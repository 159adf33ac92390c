/*
 * Starts the configured opener program for addresses, documents and folders that pass the checks
 * here. Addresses are judged by their text alone; paths go through the file scope and are resolved
 * to their real location before their type is examined. All three entry points end in the same
 * launch step, which starts the program without waiting for it to finish. The service wrappers at
 * the end return null on success and pass errors on.
 */
#include "services/opener.hpp"

#include "services/fs_scope.hpp"
#include "services/register.hpp"
#include "services/service_util.hpp"

#include "support/settings.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kestrion::services {

namespace fs = std::filesystem;

namespace {

    // Documents and media the interface shows with the system: videos, images, PDF, HTML, text, CSV.
    constexpr std::array<std::string_view, 29> kOpenable { "mp4", "webm", "mkv", "mov", "avi", "ogv", "m4v", "png",
        "jpg", "jpeg", "gif", "bmp", "webp", "svg", "tif", "tiff", "ico", "pdf", "html", "htm", "txt", "log", "md",
        "json", "xml", "yaml", "yml", "csv", "tsv" };

    std::string lower(std::string_view s)
    {
        std::string out(s);
        std::transform(
            out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return out;
    }

    // Programs with a document's name are still programs: look at the first bytes.
    bool looks_executable(const fs::path& p)
    {
        int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // A script is recognised by two bytes, so even a two-byte file counts, while the ELF mark
        // needs all four.
        char head[4] = {};
        ssize_t n = ::read(fd, head, sizeof head);
        ::close(fd);
        return (n >= 2 && head[0] == '#' && head[1] == '!')
            || (n == 4
                && std::string_view(head, 4)
                    == "\x7f"
                       "ELF");
    }

    Result<void> launch(const std::string& target)
    {
        auto opener = Settings::get().text("urlOpener");
        if (opener.empty())
            return make_error("no system opener is configured");
        // The child gets /dev/null for its standard streams, and everything from descriptor 3
        // upwards is closed, so it does not inherit the application's open files and sockets.
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclosefrom_np(&fa, 3);
        // No shell is involved, so the target stays one argument whatever characters it holds.
        // Callers pass text that begins with a checked scheme or an absolute path, so it cannot be
        // read as an option.
        std::vector<char*> argv { opener.data(), const_cast<char*>(target.c_str()), nullptr };
        pid_t pid = -1;
        // The error number is the return value; errno is not used.
        int rc = posix_spawnp(&pid, opener.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0)
            return make_error(os_error(fmt::format("failed to start the system opener {}", opener), rc));
        // The opener may outlive the call (xdg-open waits for some handlers); reap it aside.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        }).detach();
        // Success means that the program was started. Its exit status is collected but not
        // reported.
        return {};
    }

    Result<fs::path> existing(std::string_view raw)
    {
        auto p = TRY(scoped_path(raw));
        std::error_code ec;
        // canonical follows links and fails for a missing path, so the later checks see the
        // target: a link "notes.txt" to "run.sh" is judged by "sh".
        auto real = fs::canonical(p, ec);
        if (ec)
            return make_error(os_error(fmt::format("cannot open {}", raw), ec.value()));
        return real;
    }

} // namespace

Result<void> open_url(std::string_view url)
{
    auto colon = url.find(':');
    auto scheme = colon == std::string_view::npos ? std::string() : lower(url.substr(0, colon));
    bool scheme_ok = scheme == "http" || scheme == "https" || scheme == "mailto";
    // Spaces and control characters are refused; bytes above 0x7f pass.
    bool clean = std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
    // The scheme test comes first, so colon is a real position when the text behind it is
    // examined. "http:name" is refused for lack of "//", which mailto does not need.
    if (!scheme_ok || !clean || (scheme != "mailto" && url.substr(colon + 1, 2) != "//"))
        return make_error(fmt::format("opener refused {}: only http, https and mailto addresses are opened", url));
    return launch(std::string(url));
}

Result<void> open_path(std::string_view raw)
{
    auto real = TRY(existing(raw));
    struct stat st { };
    if (::stat(real.c_str(), &st) != 0)
        return make_error(os_error(fmt::format("cannot open {}", raw), errno));
    if (S_ISDIR(st.st_mode))
        return launch(real.string());
    auto ext = lower(real.extension().string());
    // The extension includes its dot, which substr(1) removes. The test for an empty extension has
    // to come before it, as substr would throw on empty text.
    bool allowed = S_ISREG(st.st_mode) && !ext.empty()
        && std::find(kOpenable.begin(), kOpenable.end(), std::string_view(ext).substr(1)) != kOpenable.end();
    if (!allowed || looks_executable(real))
        return make_error(fmt::format(
            "opener refused {}: only folders and documents or media (video, image, PDF, HTML, text, CSV) are opened",
            raw));
    return launch(real.string());
}

Result<void> reveal_path(std::string_view raw)
{
    auto real = TRY(existing(raw));
    std::error_code ec;
    // With an error code is_directory does not throw; a failure counts as "not a folder" and the
    // parent is opened.
    return launch(fs::is_directory(real, ec) ? real.string() : real.parent_path().string());
}

void register_opener_services(ServiceTable& table, AppContext&)
{
    // The functions share one signature, so the wrapper needs only the function and the name of
    // its argument, both captured by value because the service outlives this call.
    auto wrap = [](Result<void> (*fn)(std::string_view), const char* key) {
        return sync_service([fn, key](const Json& args, const CallContext&) -> Result<Json> {
            auto v = TRY(arg_text(args, key));
            TRY(fn(v));
            return Json(nullptr);
        });
    };
    table.add("opener.openUrl", wrap(open_url, "url"));
    table.add("opener.openPath", wrap(open_path, "path"));
    table.add("opener.revealItemInDir", wrap(reveal_path, "path"));
}

} // namespace kestrion::services
