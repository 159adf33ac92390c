/*
 * Keeps the services in a map ordered by name and fills it group by group. Adding a name twice
 * replaces the earlier service, so the order of the register calls decides which one stays.
 */
#include "services/service_table.hpp"

#include "services/register.hpp"

namespace kestrion {

void ServiceTable::add(std::string name, Service service)
{
    m_services.insert_or_assign(std::move(name), std::move(service));
}

// The pointer refers to the map's own entry, which later additions of other names do not move;
// null means the name is unknown.
const Service* ServiceTable::find(std::string_view name) const
{
    auto it = m_services.find(name);
    return it == m_services.end() ? nullptr : &it->second;
}

std::vector<std::string> ServiceTable::names() const
{
    std::vector<std::string> out;
    for (auto& [k, v] : m_services)
        out.push_back(k);
    return out;
}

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
