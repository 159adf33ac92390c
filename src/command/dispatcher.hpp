#pragma once

#include "command/command_table.hpp"
#include "command/context.hpp"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>

namespace kestrion {

struct CommandMessage {
    std::string cmd;
    Json args; // anything other than an object counts as an empty object
    std::string window; // label of the calling window
};

// Answers one call: ok with the reply value, or not ok with the error value. Called exactly
// once, from the delivering thread (sync) or a runtime worker (async).
using ReplyFn = std::function<void(bool ok, Json value)>;

// Lets crash reporting see command names and caught body exceptions (never arguments).
struct DispatchObserver {
    std::function<void(std::string_view command)> on_call;
    std::function<void(std::string_view command, std::string_view what)> on_exception;
};
void set_dispatch_observer(DispatchObserver observer);

class Dispatcher {
public:
    // `table` must outlive the dispatcher; tests pass rows with bodies of their own.
    explicit Dispatcher(AppContext& app, std::span<const CommandRow> table = command_table());

    void dispatch(CommandMessage message, ReplyFn reply);

    AppContext& app() { return m_app; }

private:
    Result<Json> run(const CommandRow& row, const CommandMessage& message);

    AppContext& m_app;
    std::unordered_map<std::string_view, const CommandRow*> m_rows;
};

} // namespace kestrion
