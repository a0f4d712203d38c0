// Report types: the names of the report types the engine knows (GetReportTypes), and the
// reports of the environment grouped by their type (GetReportsByTypes): the entries of the
// report index, the report objects and the web reports, each in the sublist of its type.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_options_records.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/report_index_records.h"
#include "engine/tables/reports_records.h"
#include "engine/tables/type_name_lists_records.h"

namespace {

constexpr char kUnspecifiedGroup[] = "_UNSPECIFIED_";
constexpr char kUnspecifiedType[] = "_Unspecified_";
constexpr size_t kEntryNameLimit = 84;

const RSKTYPELIST* report_types(RSKCON* con) { return con->options ? &con->options->type_names : nullptr; }

// The names of the report types (codes 1 up), ascending, each once.
std::set<std::string> type_names(RSKCON* con) {
    std::set<std::string> names;
    const RSKTYPELIST* types = report_types(con);
    for (int code = 1; types && code <= types->count; ++code) {
        RSKNAMEREC name{};
        if (engine_routine<EngineSlot::rskgtyg>()(con, types, code, &name) == 0) names.insert(std::string(svc_name(name)));
    }
    return names;
}

std::string trimmed(const char* text, size_t size) {
    while (size > 0 && (text[size - 1] == ' ' || text[size - 1] == '\0')) --size;
    return std::string(text, size);
}

// One report of a group: the item's name and value.
struct GroupedReport {
    std::string name;
    std::string value;
};

// The group of a type code: the type's name, or _UNSPECIFIED_ for none.
std::string group_of(RSKCON* con, int32_t code) {
    const RSKTYPELIST* types = report_types(con);
    RSKNAMEREC name{};
    if (code <= 0 || !types || code > types->count || engine_routine<EngineSlot::rskgtyg>()(con, types, code, &name) != 0)
        return kUnspecifiedGroup;
    return std::string(svc_name(name));
}

// The entries of the report index, by name (the table keeps no list of its own), valued by the
// entry the report runs from: the environment's library reference, the application and its type.
void add_index_entries(RSKCON* con, std::map<std::string, std::vector<GroupedReport>>& groups) {
    if (!con->current_tables) return;
    const RSKSYMTAB& table = con->current_tables->tables[RSKTAB_REPORT_INDEX];
    std::vector<const RSKREPINDEX*> entries;
    for (int32_t b = 0; table.buckets && b < table.bucket_count; ++b)
        for (const RSKSYMBOL* symbol = table.buckets[b]; symbol; symbol = symbol->next_in_bucket)
            if (symbol->object) entries.push_back(static_cast<const RSKREPINDEX*>(symbol->object));
    std::sort(entries.begin(), entries.end(), [](const RSKREPINDEX* a, const RSKREPINDEX* b) {
        return svc_name(a->name) < svc_name(b->name);
    });
    for (const RSKREPINDEX* entry : entries) {
        // For the environment in use, the library of the one the client opened, not of the
        // working copy the engine works on.
        const RSKENV* environment = entry->environment;
        if (environment && environment == con->current_environment && con->held_environment)
            environment = con->held_environment;
        std::string value;
        if (environment) value = trimmed(environment->libref, sizeof environment->libref);
        value += '.';
        value += svc_name(entry->application);
        value += '.';
        value += trimmed(entry->application_type, sizeof entry->application_type);
        value.resize(std::min(value.size(), kEntryNameLimit));
        groups[group_of(con, entry->type_code)].push_back({std::string(svc_name(entry->name)), value});
    }
}

// Report objects (empty value) or web reports ("HTML"), with the type codes the refresh gave them.
template <class Record>
void add_report_objects(RSKCON* con, int table, const char* value,
                        std::map<std::string, std::vector<GroupedReport>>& groups) {
    svc_each_object(con, table, [&](std::string_view name, RSKCATOBJ* object) {
        const auto* record = object ? static_cast<const Record*>(object->object) : nullptr;
        groups[group_of(con, record ? record->type_code : 0)].push_back({std::string(name), value});
        return true;
    });
}

}  // namespace

const char* rskuvq_GetReportTypes(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        for (const std::string& name : type_names(c->control))
            if (slinsc(out, name, QOR_SL_APPEND, "") != 0) {
                svc_fail(c, "Error: cannot get report types.");
                return nullptr;
            }
        return out;
    });
}

// One sublist per report type (named by the type, _UNSPECIFIED_ for reports without one), then
// TYPES: every report type the engine knows, ascending, and _Unspecified_ when reports without a
// type were listed. The report lists are refreshed from the catalog first.
const char* rskuvq_GetReportsByTypes(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        qor_list* out = svc_new_list(c);
        qor_list* types = out ? svc_new_list(c) : nullptr;
        if (!types) {
            svc_fail(c, "ERROR in creating sublists.");
            return nullptr;
        }
        catalog_routine<CatalogSlot::rssrptc>()(con);
        catalog_routine<CatalogSlot::rssrptl>()(con);
        std::map<std::string, std::vector<GroupedReport>> groups;
        add_index_entries(con, groups);
        add_report_objects<RSKREPORT>(con, RSKTAB_REPORTS, "", groups);
        add_report_objects<RSKWEBREP>(con, RSKTAB_WEBREPORTS, "HTML", groups);
        bool ok = true;
        for (const auto& [group, reports] : groups) {
            qor_list* list = ok ? svc_new_list(c) : nullptr;
            ok = list && slinsl(out, slid(list), QOR_SL_APPEND, group) == 0;
            for (const GroupedReport& report : reports)
                ok = ok && slinsc(list, report.value, QOR_SL_APPEND, report.name) == 0;
        }
        for (const std::string& name : type_names(con))
            ok = ok && slinsc(types, name, QOR_SL_APPEND, "") == 0;
        if (groups.count(kUnspecifiedGroup)) ok = ok && slinsc(types, kUnspecifiedType, QOR_SL_APPEND, "") == 0;
        if (!ok || slinsl(out, slid(types), QOR_SL_APPEND, "TYPES") != 0) {
            svc_fail(c, "Error: cannot get complete list of reports.");
            return nullptr;
        }
        return out;
    });
}
