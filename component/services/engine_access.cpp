// Reading names and environments of the engine's control structure for the services.
#include "component/services/engine_access.h"

#include <algorithm>
#include <set>

#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/output_records.h"
#include "engine/tables/report_index_records.h"

std::string_view svc_name(const RSKNAMEREC& name) {
    // A null text gives an empty view, so a record with no text reads as no name.
    if (!name.text) return {};
    return std::string_view(name.text, name.length);
}

std::string_view svc_name(const RSKOBJNAME& name) {
    // A length above the buffer's capacity gives an empty view instead of reading past the buffer.
    return std::string_view(name.buffer, name.name.length <= kRskObjectNameCapacity ? name.name.length : 0);
}

std::string_view svc_name(const RSKPATHNAME& name) {
    return std::string_view(name.buffer, name.name.length <= kRskPathCapacity ? name.name.length : 0);
}

RSKENV* svc_described_environment(RSKCON* con) {
    if (!con) return nullptr;
    // While a held environment exists it is described in place of the current one; a null
    // connection gives null.
    return con->held_environment ? con->held_environment : con->current_environment;
}

RSKNAMEREC svc_name_record(std::string_view text) {
    RSKNAMEREC record{};
    record.capacity = static_cast<uint16_t>(text.size());
    record.length = static_cast<uint16_t>(text.size());
    // The record borrows the text's memory and does not copy it, so the record is only usable
    // while that text lives.
    record.text = const_cast<char*>(text.data());
    return record;
}

RSKCATOBJ* svc_find_object(RSKCON* con, std::string_view name, int table) {
    // An empty name or missing tables returns null before the engine's lookup routine is called.
    if (name.empty() || !con->current_tables) return nullptr;
    const RSKNAMEREC key = svc_name_record(name);
    return static_cast<RSKCATOBJ*>(engine_routine<EngineSlot::rsksym>()(con, &con->current_tables->tables[table], &key));
}

bool svc_each_object(RSKCON* con, int table, const std::function<bool(std::string_view, RSKCATOBJ*)>& visit) {
    if (!con || !con->current_tables) return true;
    // Names already visited are kept here, so a name that a nearer table defined is skipped when
    // it appears again in a parent table reached through `parent`.
    std::set<std::string, std::less<>> seen;
    for (const RSKSYMTAB* t = &con->current_tables->tables[table]; t; t = t->parent) {
        for (const RSKSYMBOL* symbol = t->list_head; symbol; symbol = symbol->next_in_list) {
            // A negative symbol length counts as zero, giving an empty key.
            const std::string key(symbol->name, static_cast<size_t>(symbol->name_length > 0 ? symbol->name_length : 0));
            if (!seen.insert(key).second) continue;
            auto* object = static_cast<RSKCATOBJ*>(symbol->object);
            // The object's own name is preferred; a symbol without an object is reported under its
            // key.
            const std::string_view name = object ? svc_name(object->name) : std::string_view(key);
            // A false answer leaves both loops at once, and the result is then false.
            if (!visit(name, object)) return false;
        }
    }
    return true;
}

std::string svc_name_with_description(std::string_view name, const RSKPROPS& properties) {
    constexpr size_t kDescriptionColumn = 19;
    std::string text(name);
    if (!properties.description || properties.description_length <= 0) return text;
    // Blanks bring the description to offset 19. For example, "RATES" (5 characters) gets 14
    // blanks, and a name of 19 or more characters gets 2.
    text.append(text.size() < kDescriptionColumn ? kDescriptionColumn - text.size() : 2, ' ');
    text.append(properties.description, static_cast<size_t>(properties.description_length));
    return text;
}

std::string svc_object_entry(RSKCON* con, const RSKCATOBJ* object) {
    const std::string_view member =
        object->member_name.name.length > 0 ? svc_name(object->member_name) : svc_name(object->name);
    return svc_entry_name(con, object->environment, member, object->kind);
}

namespace {

std::string trimmed(const char* text, size_t size) {
    while (size > 0 && (text[size - 1] == ' ' || text[size - 1] == '\0')) --size;
    return std::string(text, size);
}

}  // namespace

std::string svc_entry_name(RSKCON* con, const RSKENV* environment, std::string_view member, int32_t kind) {
    // The current environment is swapped for the held one, so the entry names the environment the
    // client opened.
    if (environment && environment == con->current_environment && con->held_environment)
        environment = con->held_environment;
    if (!environment) return {};
    char type[9] = {};
    // The kind's type text is written into a zeroed 9-byte buffer, and only its first 8 bytes are
    // used below.
    catalog_routine<CatalogSlot::rssobex>()(kind, type);
    // For example, libref "WORK    ", catalog "RISK", member "M1" and type "PROGRAM " give
    // "WORK.RISK.M1.PROGRAM".
    std::string name = trimmed(environment->libref, sizeof environment->libref);
    name += '.';
    name += svc_name(environment->name);
    name += '.';
    name += member;
    name += '.';
    name += trimmed(type, 8);
    return name;
}

std::string svc_report_index_name(const RSKREPINDEX* entry) {
    constexpr size_t kEntryNameLimit = 200;
    std::string name;
    // Without an environment, the name starts with the separator.
    if (entry->environment) name = trimmed(entry->environment->libref, sizeof entry->environment->libref);
    name += ".";
    name += svc_name(entry->application);
    name += ".";
    name += trimmed(entry->application_type, sizeof entry->application_type);
    // Longer names are cut to their first 200 characters.
    name.resize(std::min(name.size(), kEntryNameLimit));
    return name;
}

int svc_report_class(RSKCON* con, std::string_view name, std::string* entry_name) {
    if (name.empty()) return -1;
    const RSKNAMEREC key = svc_name_record(name);
    // The first routine that knows the name decides the class, so a report object hides a web
    // report or index entry of the same name.
    if (engine_routine<EngineSlot::rskrep>()(con, &key)) return 0;
    if (engine_routine<EngineSlot::rskweb>()(con, &key)) return 3;
    const auto* entry = static_cast<const RSKREPINDEX*>(catalog_routine<CatalogSlot::rssrpt>()(con, &key));
    if (!entry) return -1;
    if (entry_name) *entry_name = svc_report_index_name(entry);
    return 1;
}

bool svc_output_directory(RSKCON* con, const RSKCATOBJ* object, RSKOUTOBJ* output) {
    const RSKNAMEREC& destination = output->destination.name;
    // A destination is passed only when it has both text and length; otherwise null is passed.
    const RSKNAMEREC* path = destination.length > 0 && destination.text != nullptr ? &destination : nullptr;
    return engine_routine<EngineSlot::rskoutv>()(con, output, object->environment, path) == 0;
}
