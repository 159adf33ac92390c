#include "command/registry.hpp"

namespace kestrion {

void register_all_bodies(BodyRegistry& registry)
{
    register_shell_bodies(registry);
    register_project_bodies(registry);
    register_account_bodies(registry);
    register_git_bodies(registry);
}

} // namespace kestrion
