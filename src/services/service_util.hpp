#pragma once

// Small helpers shared by the shell services: argument readers, OS error texts and the
// wrappers that turn a body returning Result<Json> into a Service.
#include "services/service_table.hpp"
#include "support/expected.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrion::services {

Result<std::string> arg_text(const Json& args, std::string_view key);
Result<std::optional<std::string>> arg_opt_text(const Json& args, std::string_view key);
Result<std::vector<std::string>> arg_text_list(const Json& args, std::string_view key);
bool arg_flag(const Json& args, std::string_view key, bool fallback = false);

// Ids the interface picks for children and watches (so it can listen before they start).
Result<void> check_client_id(std::string_view id);

// "<what>: <system message> (os error N)", the text of every file error.
std::string os_error(std::string_view what, int err);

// An error text with the kind of failure it is, for the interface to decide on (empty: none of
// the kinds). Any text converts to one without a kind.
struct ServiceError {
    ServiceError(std::string text, std::string_view kind = {})
        : text(std::move(text))
        , kind(kind)
    {
    }
    std::string text;
    std::string_view kind; // one of the literals of error_kind
};
template<typename T> using ServiceResult = std::expected<T, ServiceError>;

inline std::unexpected<ServiceError> make_failure(ServiceError error) { return std::unexpected(std::move(error)); }

// The kind of a system error number: "not_found", "permission", "busy" (a file in use: EBUSY,
// ETXTBSY), "exists", "not_a_directory", "no_space", or empty for the rest.
std::string_view error_kind(int err);

// os_error's text with the number's kind.
ServiceError os_failure(std::string_view what, int err);

// One answer of a list reply: {ok: false, error, kind} (kind only when there is one).
Json failure_entry(const ServiceError& error);

void reply_result(const ReplyFn& reply, ServiceResult<Json> result);

using Body = std::function<ServiceResult<Json>(const Json& args, const CallContext& ctx)>;

// Runs at once on the calling thread.
Service sync_service(Body body);
// Runs on a worker of the shell runtime; for bodies that touch the disk or the network.
Service async_service(Body body);

} // namespace kestrion::services
