#include "bridge/services.hpp"

#include "services/register.hpp"

namespace kestrion {

void register_core_services(ServiceTable& table, AppContext& app)
{
    services::register_fs_services(table, app);
    services::register_path_services(table, app);
    services::register_system_services(table, app);
    services::register_command_services(table, app);
    services::register_file_watch_services(table, app);
    services::register_opener_services(table, app);
    services::register_http_services(table, app);
}

} // namespace kestrion
