#pragma once

#include "command/args.hpp"
#include "command/context.hpp"
#include "support/expected.hpp"
#include "support/json.hpp"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace kestrion {

// A command body: gets the arguments already read and checked in declared order, returns the
// reply value or its error text. Plain bodies never return an error except as a fault text.
using Body = std::function<Result<Json>(const Args&, const CallContext&)>;

class BodyRegistry {
public:
    void add(std::string_view name, Body body);
    const Body* find(std::string_view name) const;

private:
    std::map<std::string, Body, std::less<>> m_bodies;
};

// Each area enters its bodies here; the assembly calls them all.
void register_shell_bodies(BodyRegistry&);
void register_project_bodies(BodyRegistry&);
void register_account_bodies(BodyRegistry&);
void register_git_bodies(BodyRegistry&);
void register_all_bodies(BodyRegistry&);

} // namespace kestrion
