// Reading names and environments of the engine's control structure for the services.
#include "component/services/engine_access.h"

#include <set>

#include "engine/tables/engine_table.h"
#include "engine/tables/object_tables.h"

std::string_view svc_name(const RSKNAMEREC& name) {
    if (!name.text) return {};
    return std::string_view(name.text, name.length);
}

std::string_view svc_name(const RSKOBJNAME& name) {
    return std::string_view(name.buffer, name.name.length <= kRskObjectNameCapacity ? name.name.length : 0);
}

std::string_view svc_name(const RSKPATHNAME& name) {
    return std::string_view(name.buffer, name.name.length <= kRskPathCapacity ? name.name.length : 0);
}

RSKENV* svc_described_environment(RSKCON* con) {
    if (!con) return nullptr;
    return con->held_environment ? con->held_environment : con->current_environment;
}

RSKNAMEREC svc_name_record(std::string_view text) {
    RSKNAMEREC record{};
    record.capacity = static_cast<uint16_t>(text.size());
    record.length = static_cast<uint16_t>(text.size());
    record.text = const_cast<char*>(text.data());
    return record;
}

RSKCATOBJ* svc_find_object(RSKCON* con, std::string_view name, int table) {
    if (name.empty() || !con->current_tables) return nullptr;
    const RSKNAMEREC key = svc_name_record(name);
    return static_cast<RSKCATOBJ*>(engine_routine<EngineSlot::rsksym>()(con, &con->current_tables->tables[table], &key));
}

bool svc_each_object(RSKCON* con, int table, const std::function<bool(std::string_view, RSKCATOBJ*)>& visit) {
    if (!con || !con->current_tables) return true;
    std::set<std::string, std::less<>> seen;
    for (const RSKSYMTAB* t = &con->current_tables->tables[table]; t; t = t->parent) {
        for (const RSKSYMBOL* symbol = t->list_head; symbol; symbol = symbol->next_in_list) {
            const std::string key(symbol->name, static_cast<size_t>(symbol->name_length > 0 ? symbol->name_length : 0));
            if (!seen.insert(key).second) continue;
            auto* object = static_cast<RSKCATOBJ*>(symbol->object);
            const std::string_view name = object ? svc_name(object->name) : std::string_view(key);
            if (!visit(name, object)) return false;
        }
    }
    return true;
}
