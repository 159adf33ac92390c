// path.*, os.*, app.* and process.*: facts about the platform and the application.
#include "services/process_control.hpp"
#include "services/register.hpp"
#include "services/service_util.hpp"

#include "support/dirs.hpp"
#include "support/os_release.hpp"

#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <sys/utsname.h>
#include <unistd.h>

namespace kestrion::services {

namespace fs = std::filesystem;

namespace {

    // Guards g_control, which set_process_control writes and control() reads.
    std::mutex g_control_mutex;
    ProcessControl g_control;

    // _exit skips exit handlers and static destructors and does not flush stdio, so the
    // application is shut down and the streams are flushed by hand first.
    void default_exit(AppContext& app, int code)
    {
        app.shutdown();
        std::fflush(nullptr);
        _exit(code);
    }

    // Re-executes the running program with the arguments it was started with.
    void default_relaunch(AppContext& app)
    {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::string> parts;
        // Arguments are separated by NUL bytes, and an empty one must survive: "a\0\0b\0" gives
        // "a", "" and "b". The final NUL adds no extra part, because start then equals the size
        // and the loop ends.
        for (size_t start = 0; start < all.size();) {
            auto end = all.find('\0', start);
            if (end == std::string::npos)
                end = all.size();
            parts.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        // The arguments are already read at this point, so only the exec remains after the
        // shutdown.
        app.shutdown();
        std::fflush(nullptr);
        std::vector<char*> argv;
        for (auto& p : parts)
            argv.push_back(p.data());
        // execv needs a null pointer after the last argument. The pointers lead into parts, which
        // must not change until the call.
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        // Reached only when execv fails, since on success it does not return; the application is
        // already shut down, so the process ends with code 1.
        _exit(1);
    }

    // Returns a copy with the gaps filled by the defaults, each hook on its own. The lock is
    // released before the caller runs a hook, so a hook may itself call set_process_control
    // without a deadlock.
    ProcessControl control()
    {
        std::lock_guard lock(g_control_mutex);
        ProcessControl c = g_control;
        if (!c.exit)
            c.exit = default_exit;
        if (!c.relaunch)
            c.relaunch = default_relaunch;
        return c;
    }

    // A missing field comes back as an empty string, which os.version takes as the sign to use its
    // fallback.
    std::string os_release_field(const std::string& key)
    {
        return os_release::value(os_release::read_system(), key).value_or("");
    }

    // Joins the parts and then normalizes the text without looking at the disk: "a", "..", "b"
    // gives "b". An absolute part is accepted only at index 0, because operator/= would drop what
    // was joined before it.
    Result<Json> join_paths(const Json& args)
    {
        auto parts = arg_text_list(args, "paths");
        if (!parts)
            return make_error(parts.error());
        fs::path out;
        for (size_t i = 0; i < parts->size(); ++i) {
            const auto& part = (*parts)[i];
            if (part.empty())
                continue;
            // Empty parts before it do not make a later absolute part the start of the path.
            if (i > 0 && part.front() == '/')
                return make_error(fmt::format(
                    "path.join: component {} ({}) is absolute and would replace the path before it", i, part));
            out /= part;
        }
        return Json(out.lexically_normal().string());
    }

    // "a/b/" names the same entry as "a/b" for dirname and basename.
    fs::path without_trailing_separators(const std::string& text)
    {
        fs::path path(text);
        // "a/b/" has an empty filename, so parent_path takes off the separator and leaves "a/b".
        // The root "/" has no relative path, which keeps the loop from running on it forever.
        while (path.has_relative_path() && !path.has_filename())
            path = path.parent_path();
        return path;
    }

} // namespace

// Replaces both hooks at once; a hook left empty means the default one.
void set_process_control(ProcessControl c)
{
    std::lock_guard lock(g_control_mutex);
    g_control = std::move(c);
}

void register_path_services(ServiceTable& table, AppContext&)
{
    table.add("path.join", sync_service([](const Json& args, const CallContext&) { return join_paths(args); }));
    table.add("path.sep", sync_service([](const Json&, const CallContext&) -> Result<Json> { return Json("/"); }));
    table.add("path.appDataDir",
        sync_service([](const Json&, const CallContext&) -> Result<Json> { return Json(dirs::app_data_dir()); }));
    table.add("path.appCacheDir", sync_service([](const Json&, const CallContext&) -> Result<Json> {
        auto dir = dirs::app_cache_dir();
        if (!dir)
            return make_error("the application cache directory is unknown: no home directory");
        return Json(*dir);
    }));
    table.add("path.dirname", sync_service([](const Json& args, const CallContext&) -> Result<Json> {
        auto p = arg_text(args, "path");
        if (!p)
            return make_error(p.error());
        auto path = without_trailing_separators(*p);
        // Rejects the root and an empty path, which have nothing above them to return.
        if (!path.has_relative_path())
            return make_error(fmt::format("path.dirname: {} has no parent", *p));
        auto parent = path.parent_path();
        // A bare name such as "a" has an empty parent, which is given as "."; "/a" gives "/".
        return Json(parent.empty() ? std::string(".") : parent.string());
    }));
    table.add("path.basename", sync_service([](const Json& args, const CallContext&) -> Result<Json> {
        auto p = arg_text(args, "path");
        if (!p)
            return make_error(p.error());
        auto path = without_trailing_separators(*p);
        if (!path.has_filename())
            return make_error(fmt::format("path.basename: {} has no last component", *p));
        auto name = path.filename().string();
        // With ext ".txt", "b.txt" becomes "b", but a file named just ".txt" keeps its name rather
        // than becoming empty. An ext that is not a string is ignored, not reported.
        if (auto ext = arg_opt_text(args, "ext"); ext && *ext && name.ends_with(**ext) && name != **ext)
            name.resize(name.size() - (*ext)->size());
        return Json(name);
    }));
}

void register_system_services(ServiceTable& table, AppContext&)
{
    table.add(
        "os.platform", sync_service([](const Json&, const CallContext&) -> Result<Json> { return Json("linux"); }));
    table.add("os.type", sync_service([](const Json&, const CallContext&) -> Result<Json> { return Json("linux"); }));
    table.add("os.arch", sync_service([](const Json&, const CallContext&) -> Result<Json> {
        struct utsname u { };
        return Json(::uname(&u) == 0 ? std::string(u.machine) : std::string("unknown"));
    }));
    table.add("os.version", sync_service([](const Json&, const CallContext&) -> Result<Json> {
        auto v = os_release_field("VERSION_ID");
        // Some distributions set no VERSION_ID; the kernel release stands in for it, and "unknown"
        // if uname fails too.
        if (v.empty()) {
            struct utsname u { };
            v = ::uname(&u) == 0 ? std::string(u.release) : std::string("unknown");
        }
        return Json(v);
    }));
    table.add("app.getName",
        sync_service([](const Json&, const CallContext&) -> Result<Json> { return Json(kProductName); }));
    table.add("app.getVersion",
        sync_service([](const Json&, const CallContext&) -> Result<Json> { return Json(kAppVersion); }));
    // Registered without sync_service, because the reply has to go out before the work and not
    // after it.
    table.add("process.exit", [](const Json& args, const CallContext& ctx, ReplyFn reply) {
        int code = 0;
        // A missing code or one that is not an integer, such as 3.5, leaves the exit code at 0.
        if (auto it = args.find("code"); it != args.end() && it->is_number_integer())
            code = it->get<int>();
        // Answer first: the default exit hook ends the process and does not return.
        reply(true, Json(nullptr));
        control().exit(ctx.app, code);
    });
    table.add("process.relaunch", [](const Json&, const CallContext& ctx, ReplyFn reply) {
        // As with process.exit, the reply must precede the hook, which by default replaces the
        // process image.
        reply(true, Json(nullptr));
        control().relaunch(ctx.app);
    });
}

} // namespace kestrion::services
