/*
 * Registers the account-related command bodies by passing one registry to two groups, session and
 * cloud.
 */
#include "command/registry.hpp"

namespace kestrion {

void register_session_bodies(BodyRegistry&);
void register_cloud_bodies(BodyRegistry&);

void register_account_bodies(BodyRegistry& r)
{
    register_session_bodies(r);
    register_cloud_bodies(r);
}

} // namespace kestrion
