/*
 * Declares one entry point per service group, all taking the same table and application context,
 * so a new group needs a declaration here and a call in register_core_services.
 */
#pragma once

// The groups of shell services; register_core_services calls each.
#include "services/service_table.hpp"

namespace kestrion::services {

void register_fs_services(ServiceTable&, AppContext&);
void register_path_services(ServiceTable&, AppContext&);
void register_system_services(ServiceTable&, AppContext&);
void register_command_services(ServiceTable&, AppContext&);
void register_file_watch_services(ServiceTable&, AppContext&);
void register_opener_services(ServiceTable&, AppContext&);
void register_http_services(ServiceTable&, AppContext&);

} // namespace kestrion::services
