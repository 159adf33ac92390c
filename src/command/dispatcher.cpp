#include "command/dispatcher.hpp"

#include "command/ping_state.hpp"
#include "support/runtime.hpp"

#include <atomic>
#include <mutex>
#include <fmt/format.h>

namespace kestrion {

namespace {
std::mutex g_observer_mutex;
std::shared_ptr<const DispatchObserver> g_observer;

std::shared_ptr<const DispatchObserver> observer()
{
    std::lock_guard lock(g_observer_mutex);
    return g_observer;
}
} // namespace

void set_dispatch_observer(DispatchObserver o)
{
    std::lock_guard lock(g_observer_mutex);
    g_observer = std::make_shared<const DispatchObserver>(std::move(o));
}

void BodyRegistry::add(std::string_view name, Body body) { m_bodies.insert_or_assign(std::string(name), std::move(body)); }

const Body* BodyRegistry::find(std::string_view name) const
{
    auto it = m_bodies.find(name);
    return it == m_bodies.end() ? nullptr : &it->second;
}

Dispatcher::Dispatcher(AppContext& app, BodyRegistry bodies)
    : m_app(app)
    , m_bodies(std::move(bodies))
{
    // Runs inline in the dispatcher, on the process-wide statics.
    m_bodies.add("reset_ping_values", [](const Args&, const CallContext&) -> Result<Json> {
        reset_ping_values();
        return Json(nullptr);
    });
}

Result<Json> Dispatcher::run(const CommandSpec& row, const CommandMessage& message)
{
    auto args = read_args(row.name, row.args, message.args);
    if (!args)
        return make_error(args.error());
    const Body* body = m_bodies.find(row.name);
    if (!body)
        return make_error(fmt::format("command {} is not available yet in this build", row.name));
    CallContext ctx{m_app, message.window};
    auto obs = observer();
    if (obs && obs->on_call)
        obs->on_call(row.name);
    auto report = [&](std::string_view what) {
        if (obs && obs->on_exception)
            obs->on_exception(row.name, what);
    };
    try {
        auto result = (*body)(*args, ctx);
        if (result)
            // Surface serialisation problems here rather than in the transport.
            (void)dump_json(*result);
        return result;
    } catch (const std::exception& e) {
        report(e.what());
        return make_error(e.what());
    } catch (...) {
        report("unknown exception");
        return make_error(fmt::format("command {} failed", row.name));
    }
}

void Dispatcher::dispatch(CommandMessage message, ReplyFn reply)
{
    // Guard the exactly-once contract even if a transport hands us a reply twice.
    auto once = std::make_shared<std::atomic<bool>>(false);
    auto answer = [reply = std::move(reply), once](bool ok, Json value) {
        if (!once->exchange(true))
            reply(ok, std::move(value));
    };

    const CommandSpec* row = find_command(message.cmd);
    if (!row) {
        answer(false, Json(fmt::format("command {} not found", message.cmd)));
        return;
    }
    if (row->mode == CommandMode::Sync) {
        auto result = run(*row, message);
        if (result)
            answer(true, std::move(*result));
        else
            answer(false, Json(result.error()));
        return;
    }
    m_app.shell_runtime().spawn([this, row, message = std::move(message), answer]() mutable {
        auto result = run(*row, message);
        if (result)
            answer(true, std::move(*result));
        else
            answer(false, Json(result.error()));
    });
}

} // namespace kestrion
