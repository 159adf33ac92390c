/*
 * Connects the shell functions to the command registry: each body takes its arguments by name,
 * calls one function and wraps what it returns as JSON.
 */
#include "command/registry.hpp"
#include "shell/machine_facts.hpp"
#include "shell/probe.hpp"
#include "shell/process_util.hpp"

namespace kestrion {

void register_shell_bodies(BodyRegistry& r)
{
    r.add("machine_info", [](const Args&, const CallContext&) -> Result<Json> { return machine_info(); });
    r.add("get_system_architecture", [](const Args&, const CallContext&) -> Result<Json> {
        auto text = get_system_architecture();
        if (!text)
            return make_error(text.error());
        return Json(*text);
    });
    // Answers null whether or not a process was signalled, as the function reports nothing back.
    r.add("kill_process_with_children", [](const Args& a, const CallContext&) -> Result<Json> {
        process_util::kill_process_with_children(a.u32("pid"));
        return Json(nullptr);
    });
    // No limit is passed, so the default of 7000 ms applies. A transport failure is the value
    // false, not an error.
    r.add("proxy_request",
        [](const Args& a, const CallContext&) -> Result<Json> { return Json(proxy_request(a.text("url"))); });
}

} // namespace kestrion
