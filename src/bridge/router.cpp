/*
 * Sends one message down one of two paths: a name starting with kServicePrefix is looked up in the
 * service table and run here, and anything else moves on to the dispatcher. Refusals made here go
 * back through the same reply callback as answers.
 */
#include "bridge/router.hpp"

#include <fmt/format.h>

namespace kestrion {

Router::Router(Dispatcher& dispatcher, ServiceTable& services)
    : m_dispatcher(dispatcher)
    , m_services(services)
{
}

void Router::route(std::string cmd, Json args, std::string window, ReplyFn reply)
{
    if (json_deeper_than(args, kMaxMessageDepth)) {
        reply(false, Json(fmt::format("message refused: its arguments nest deeper than {} levels", kMaxMessageDepth)));
        return;
    }
    if (cmd.starts_with(kServicePrefix)) {
        auto name = std::string_view(cmd).substr(kServicePrefix.size());
        const Service* service = m_services.find(name);
        if (!service) {
            reply(false, Json(fmt::format("shell service {} not found", name)));
            return;
        }
        CallContext ctx { m_dispatcher.app(), std::move(window) };
        // Services are handed an object whatever was sent, so null or an array becomes {}.
        if (!args.is_object())
            args = Json::object();
        // reply is passed without a move, so the catch can still answer with the exception's text.
        try {
            (*service)(args, ctx, reply);
        } catch (const std::exception& e) {
            reply(false, Json(e.what()));
        }
        return;
    }
    m_dispatcher.dispatch(CommandMessage { std::move(cmd), std::move(args), std::move(window) }, std::move(reply));
}

} // namespace kestrion
