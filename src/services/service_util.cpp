/*
 * Reads typed arguments out of a JSON object, turns system error numbers into texts and kinds, and
 * adapts plain bodies into services. A body returns a value or a ServiceError, and reply_result
 * turns either one into a single reply; sync_service does this on the caller's thread,
 * async_service on a worker.
 */
#include "services/service_util.hpp"

#include "support/runtime.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace kestrion::services {

// A missing key, a null and a value of another type all fail with the same text.
Result<std::string> arg_text(const Json& args, std::string_view key)
{
    auto it = args.find(key);
    if (it == args.end() || !it->is_string())
        return make_error(fmt::format("missing or invalid argument `{}`: expected a string", key));
    return it->get<std::string>();
}

// Absent and null both succeed with an empty optional; only another type is an error. Callers
// therefore test twice, first the Result and then the optional inside it.
Result<std::optional<std::string>> arg_opt_text(const Json& args, std::string_view key)
{
    auto it = args.find(key);
    if (it == args.end() || it->is_null())
        return std::optional<std::string> {};
    if (!it->is_string())
        return make_error(fmt::format("invalid argument `{}`: expected a string", key));
    return std::optional<std::string>(it->get<std::string>());
}

// Absent or null gives an empty list. One element of another type fails the whole call, so ["a",
// 1] yields an error and not ["a"].
Result<std::vector<std::string>> arg_text_list(const Json& args, std::string_view key)
{
    std::vector<std::string> out;
    auto it = args.find(key);
    if (it == args.end() || it->is_null())
        return out;
    if (!it->is_array())
        return make_error(fmt::format("invalid argument `{}`: expected a list of strings", key));
    for (auto& v : *it) {
        if (!v.is_string())
            return make_error(fmt::format("invalid argument `{}`: expected a list of strings", key));
        out.push_back(v.get<std::string>());
    }
    return out;
}

// A value of another type is not an error here: the string "true" gives the fallback.
bool arg_flag(const Json& args, std::string_view key, bool fallback)
{
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The length is counted in bytes and the letters are ASCII only, so "build-1.log" passes while "a
// b" fails on the space.
Result<void> check_client_id(std::string_view id)
{
    bool ok = !id.empty() && id.size() <= 64
        && id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-")
            == std::string_view::npos;
    if (!ok)
        return make_error(fmt::format("invalid id {}: use 1 to 64 letters, digits, '_', '.' or '-'", id));
    return {};
}

std::string os_error(std::string_view what, int err)
{
    return fmt::format("{}: {} (os error {})", what, std::strerror(err), err);
}

// The views point at string literals, so they stay valid for as long as a ServiceError carries
// them.
std::string_view error_kind(int err)
{
    switch (err) {
    case ENOENT:
        return "not_found";
    case EACCES:
    case EPERM:
    case EROFS:
        return "permission";
    case EBUSY:
    case ETXTBSY:
        return "busy";
    case EEXIST:
        return "exists";
    case ENOTDIR:
        return "not_a_directory";
    case ENOSPC:
    case EDQUOT:
        return "no_space";
    default:
        return {};
    }
}

ServiceError os_failure(std::string_view what, int err) { return ServiceError(os_error(what, err), error_kind(err)); }

Json failure_entry(const ServiceError& error)
{
    Json entry { { "ok", false }, { "error", error.text } };
    if (!error.kind.empty())
        entry["kind"] = std::string(error.kind);
    return entry;
}

void reply_result(const ReplyFn& reply, ServiceResult<Json> result)
{
    if (result)
        reply(true, std::move(*result));
    else
        reply(false, Json(std::move(result.error().text)), result.error().kind);
}

Service sync_service(Body body)
{
    return [body = std::move(body)](
               const Json& args, const CallContext& ctx, ReplyFn reply) { reply_result(reply, body(args, ctx)); };
}

// The worker gets its own copies of args and ctx, because the caller's references may be gone by
// the time it runs. An exception derived from std::exception becomes a failed reply without a
// kind.
Service async_service(Body body)
{
    return [body = std::move(body)](const Json& args, const CallContext& ctx, ReplyFn reply) {
        ctx.app.shell_runtime().spawn([body, args, ctx, reply = std::move(reply)] {
            try {
                reply_result(reply, body(args, ctx));
            } catch (const std::exception& e) {
                reply(false, Json(e.what()));
            }
        });
    };
}

} // namespace kestrion::services
