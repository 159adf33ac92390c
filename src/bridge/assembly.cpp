/*
 * Builds the core in member order, app first, then fills the service table passed to the router.
 */
#include "bridge/assembly.hpp"

namespace kestrion {

Assembly::Assembly(EventSink& events, std::shared_ptr<const AuthState> auth, Runtime* start_runtime)
    : app(events, std::move(auth), start_runtime)
    , dispatcher(app)
    , router(dispatcher, services)
{
    register_core_services(services, app);
}

} // namespace kestrion
