/*
 * Routes a command message to its row and answers it. dispatch looks the name up, runs sync rows
 * in place and spawns async rows on the shell runtime; both go through run, which reads the
 * arguments, tells the observer, calls the body and turns exceptions into error results. The
 * observer is one process-wide slot guarded by a mutex.
 */
#include "command/dispatcher.hpp"

#include "support/runtime.hpp"

#include <atomic>
#include <fmt/format.h>
#include <mutex>

namespace kestrion {

namespace {
    std::mutex g_observer_mutex;
    std::shared_ptr<const DispatchObserver> g_observer;

    std::shared_ptr<const DispatchObserver> observer()
    {
        // Hands out a shared copy, so a call in progress keeps its observer alive and uses it
        // without the lock, even if another is set meanwhile.
        std::lock_guard lock(g_observer_mutex);
        return g_observer;
    }
} // namespace

void set_dispatch_observer(DispatchObserver o)
{
    std::lock_guard lock(g_observer_mutex);
    g_observer = std::make_shared<const DispatchObserver>(std::move(o));
}

Dispatcher::Dispatcher(AppContext& app, std::span<const CommandRow> table)
    : m_app(app)
{
    for (auto& row : table)
        m_rows.emplace(row.name, &row);
}

Result<Json> Dispatcher::run(const CommandRow& row, const CommandMessage& message)
{
    // Bad arguments end the call here, before the observer hears of it.
    auto args = read_args(row.name, row.args, message.args);
    if (!args)
        return make_error(args.error());
    CallContext ctx { m_app, message.window };
    auto obs = observer();
    if (obs && obs->on_call)
        obs->on_call(row.name);
    auto report = [&](std::string_view what) {
        if (obs && obs->on_exception)
            obs->on_exception(row.name, what);
    };
    try {
        return row.body(*args, ctx);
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

    auto it = m_rows.find(message.cmd);
    if (it == m_rows.end()) {
        answer(false, Json(fmt::format("command {} not found", message.cmd)));
        return;
    }
    const CommandRow* row = it->second;
    if (row->mode == CommandMode::Sync) {
        auto result = run(*row, message);
        if (result)
            answer(true, std::move(*result));
        else
            answer(false, Json(result.error()));
        return;
    }
    // The task keeps this and a row pointer, so the dispatcher and its table must outlive queued
    // tasks. The message is moved in because dispatch may return first.
    m_app.shell_runtime().spawn([this, row, message = std::move(message), answer]() mutable {
        auto result = run(*row, message);
        if (result)
            answer(true, std::move(*result));
        else
            answer(false, Json(result.error()));
    });
}

} // namespace kestrion
