#pragma once

#include "command/command_table.hpp"
#include "command/context.hpp"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace kestrion {

struct CommandMessage {
    std::string cmd;
    Json args; // anything other than an object counts as an empty object
    std::string window; // label of the calling window
};

// Answers one call: ok with the reply value, or not ok with the error value. Called exactly
// once, from the delivering thread (sync) or a runtime worker (async). A failure the interface
// may recover from names its kind beside the text ("not_found", "busy", ...; empty for the
// rest), so the interface decides on the kind and the text stays free to change. Answerers that
// do not carry kinds take (ok, value) and never see it.
class ReplyFn {
public:
    using Answer = std::function<void(bool ok, Json value, std::string_view kind)>;

    ReplyFn() = default;
    ReplyFn(std::nullptr_t) { }
    template<typename F>
    requires(!std::is_same_v<std::decay_t<F>, ReplyFn> && std::is_invocable_v<F&, bool, Json, std::string_view>)
        ReplyFn(F answer)
        : m_answer(std::move(answer))
    {
    }
    template<typename F>
    requires(
        !std::is_same_v<std::decay_t<F>,
            ReplyFn> && !std::is_invocable_v<F&, bool, Json, std::string_view> && std::is_invocable_v<F&, bool, Json>)
        ReplyFn(F answer)
        : m_answer([answer = std::move(answer)](
                       bool ok, Json value, std::string_view) mutable { answer(ok, std::move(value)); })
    {
    }

    void operator()(bool ok, Json value, std::string_view kind = {}) const { m_answer(ok, std::move(value), kind); }
    explicit operator bool() const { return static_cast<bool>(m_answer); }

private:
    Answer m_answer;
};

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
