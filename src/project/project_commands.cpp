/*
 * Hands one registry to two registrars in turn, so both command groups share it.
 */
#include "command/registry.hpp"

namespace kestrion {

void register_project_data_bodies(BodyRegistry&);
void register_page_function_bodies(BodyRegistry&);

void register_project_bodies(BodyRegistry& r)
{
    register_project_data_bodies(r);
    register_page_function_bodies(r);
}

} // namespace kestrion
