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

// "<what>: <system message> (os error N)", the form the interface looks for.
std::string os_error(std::string_view what, int err);

void reply_result(const ReplyFn& reply, Result<Json> result);

using Body = std::function<Result<Json>(const Json& args, const CallContext& ctx)>;

// Runs at once on the calling thread.
Service sync_service(Body body);
// Runs on a worker of the shell runtime; for bodies that touch the disk or the network.
Service async_service(Body body);

} // namespace kestrion::services
