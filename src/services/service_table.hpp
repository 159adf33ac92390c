#pragma once

#include "command/context.hpp"
#include "command/dispatcher.hpp"
#include "support/json.hpp"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrion {

// Shell services travel under reserved names that cannot collide with the 60 commands.
inline constexpr std::string_view kServicePrefix = "shell|";

// A shell service: may answer at once or later, from any thread, exactly once.
using Service = std::function<void(const Json& args, const CallContext& ctx, ReplyFn reply)>;

class ServiceTable {
public:
    void add(std::string name, Service service);
    const Service* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, Service, std::less<>> m_services;
};

// Filled by src/services; the GTK-only services (dialogs, window, clipboard) are added by the app.
void register_core_services(ServiceTable&, AppContext&);

} // namespace kestrion
