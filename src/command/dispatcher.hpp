#pragma once

#include "command/command_table.hpp"
#include "command/context.hpp"
#include "command/registry.hpp"

#include <functional>
#include <memory>
#include <string>

namespace kestrion {

struct CommandMessage {
    std::string cmd;
    Json args;          // anything other than an object counts as an empty object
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
    Dispatcher(AppContext& app, BodyRegistry bodies);

    void dispatch(CommandMessage message, ReplyFn reply);

    AppContext& app() { return m_app; }

private:
    Result<Json> run(const CommandSpec& row, const CommandMessage& message);

    AppContext& m_app;
    BodyRegistry m_bodies;
};

} // namespace kestrion
