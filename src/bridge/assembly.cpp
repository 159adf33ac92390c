#include "bridge/assembly.hpp"

#include "command/registry.hpp"

namespace kestrion {

void register_all_bodies(BodyRegistry& registry)
{
    register_shell_bodies(registry);
    register_project_bodies(registry);
    register_account_bodies(registry);
    register_git_bodies(registry);
}

namespace {
BodyRegistry all_bodies()
{
    BodyRegistry bodies;
    register_all_bodies(bodies);
    return bodies;
}
} // namespace

Assembly::Assembly(EventSink& events, std::shared_ptr<const AuthState> auth, Runtime* start_runtime)
    : app(events, std::move(auth), start_runtime)
    , dispatcher(app, all_bodies())
    , router(dispatcher, services)
{
    register_core_services(services, app);
}

} // namespace kestrion
