// Reading names and environments of the engine's control structure for the services.
#include "component/services/engine_access.h"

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
