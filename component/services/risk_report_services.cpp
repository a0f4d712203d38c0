// Risk reports: reading, defining and deleting report objects (a web report is read and deleted
// like a report), and where the file of a report is found for an output, with the macro
// variables the report reads prepared.
#include <string>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/output_records.h"
#include "engine/tables/reports_records.h"
#include "common/files/names.h"

namespace {

constexpr int kRunRight = 1;
constexpr int kReadRight = 4;

std::string text_of(const char* argument) { return argument ? std::string(argument) : std::string(); }

int length_of(const std::string& text) { return static_cast<int>(text.size()); }

// The report of that name, else the web report; null when neither exists.
RSKCATOBJ* find_report(RSKCON* con, const std::string& name) {
    if (RSKCATOBJ* report = svc_find_object(con, name, RSKTAB_REPORTS)) return report;
    return svc_find_object(con, name, RSKTAB_WEBREPORTS);
}

// The file of a report as the output's directory holds it, else as the search paths find it.
bool resolve_report_file(RSKCON* con, const std::string& directory, const std::string& file, std::string* found) {
    if (file.empty()) return false;
    if (!directory.empty() && file.find('/') == std::string::npos) {
        std::string joined = directory;
        if (joined.back() != '/') joined += '/';
        joined += file;
        if (zfexist(joined.data(), length_of(joined)) == 0) {
            *found = joined;
            return true;
        }
    }
    char resolved[QOR_PATH_MAX] = {};
    if (engine_routine<EngineSlot::rskpthy>()(con, file.c_str(), resolved, 0) != 0) return false;
    *found = resolved;
    return true;
}

}  // namespace

const char* rskuvq_GetRiskreportInfo(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const std::string given = text_of(name);
        RSKCATOBJ* object = find_report(con, given);
        if (!object) {
            svc_fail(c, "Can't find report %*s.", length_of(given), given.data());
            return nullptr;
        }
        qor_list* out = svc_new_list(c);
        if (!out || catalog_routine<CatalogSlot::rssofil>()(con, object, slid(out)) != 0) {
            svc_fail(c, "Error in creating list for report %*s.", length_of(given), given.data());
            return nullptr;
        }
        // Stored rights hold scrambled names: they are not part of a reply.
        while (const int at = slsrchn(out, "SECURITIES")) slditm(out, at);
        return out;
    });
}

// Builds the report from the request and, only when that succeeds, stores the request as its
// catalog entry; a new report that cannot be built whole or stored is taken out again.
const char* rskuvq_SetRiskreportInfo(RSKSVCCTX* context, const char* inputXML, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, inputXML)) return nullptr;
        const std::string name(svc_text(c->result, "NAME"));
        if (name.empty()) {
            svc_fail(c, "Error in input.");
            return nullptr;
        }
        RSKCON* con = c->control;
        if (!con->current_tables) {
            svc_fail(c, "Error in setting report %*s.", length_of(name), name.data());
            return nullptr;
        }
        RSKSYMTAB* table = &con->current_tables->tables[RSKTAB_REPORTS];
        const RSKNAMEREC key = svc_name_record(name);
        const bool existed = engine_routine<EngineSlot::rsksym>()(con, table, &key) != nullptr;
        RSKCATOBJ* object = nullptr;
        const uint32_t request = slid(c->result);
        const bool built =
            catalog_routine<CatalogSlot::rssreps>()(con, request, nullptr, 0, 0, &object, nullptr) == 0 && object;
        if (!built || catalog_routine<CatalogSlot::rssofis>()(con, object, request) != 0) {
            if (!existed && engine_routine<EngineSlot::rsksym>()(con, table, &key) != nullptr)
                engine_routine<EngineSlot::rsksymf>()(con, table, &key);
            svc_fail(c, "Error in setting report %*s.", length_of(name), name.data());
            return nullptr;
        }
        con->environment_changed = 1;
        return c->result;
    });
}

// SetCatalogEntryInfo passes the report's name as its text.
const char* rskuvq_DeleteRiskreport(RSKSVCCTX* context, const char* inputXML, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const std::string given = text_of(inputXML);
        RSKCATOBJ* object = find_report(con, given);
        if (!object) {
            svc_fail(c, "Can't find report %*s for deletion.", length_of(given), given.data());
            return nullptr;
        }
        if (catalog_routine<CatalogSlot::rssofif>()(con, object) != 0) {
            svc_fail(c, "%1zThe report %*s cannot be deleted.", length_of(given), given.data());
            return nullptr;
        }
        con->environment_changed = 1;
        return nullptr;
    });
}

// The report's file for an output: FILE, the path where it is found (the output's directory
// first, then the search paths). optionFlag "F..." takes reportName as the file itself; else it
// names a report object, whose own output stands in for an empty outputName.
const char* rskuvq_GetRiskreportOpenInfo(RSKSVCCTX* context, const char* outputName, const char* reportName,
                                         const char* optionFlag, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const std::string report_name = text_of(reportName);
        std::string output_name = text_of(outputName);
        const bool file_given = optionFlag && (optionFlag[0] == 'F' || optionFlag[0] == 'f');
        std::string file = report_name;
        if (!file_given) {
            const RSKNAMEREC key = svc_name_record(report_name);
            RSKCATOBJ* object = report_name.empty() ? nullptr : engine_routine<EngineSlot::rskrep>()(con, &key);
            const auto* report =
                object ? static_cast<const RSKREPORT*>(catalog_routine<CatalogSlot::rssofiq>()(con, object, kRunRight))
                       : nullptr;
            if (!report) {
                svc_fail(c, "Can't find report %*s.", length_of(report_name), report_name.data());
                return nullptr;
            }
            file = std::string(svc_name(report->path));
            if (output_name.empty() || output_name[0] == ' ') output_name = std::string(svc_name(report->sample_output));
        }
        if (output_name.empty() || output_name[0] == ' ') {
            svc_fail(c, "No output is provided.");
            return nullptr;
        }
        const RSKNAMEREC output_key = svc_name_record(output_name);
        RSKCATOBJ* output_object = engine_routine<EngineSlot::rskout>()(con, &output_key);
        auto* output = output_object ? static_cast<RSKOUTOBJ*>(
                                           catalog_routine<CatalogSlot::rssofiq>()(con, output_object, kReadRight))
                                     : nullptr;
        if (!output) {
            svc_fail(c, "Can't find output %*s.", length_of(output_name), output_name.data());
            return nullptr;
        }
        std::string directory;
        if (svc_output_directory(con, output_object, output))
            directory.assign(output->path, static_cast<size_t>(output->path_length > 0 ? output->path_length : 0));
        std::string found;
        if (!resolve_report_file(con, directory, file, &found)) {
            svc_fail(c, "%1zCannot find file %*s in report %*s.", length_of(file), file.data(), length_of(report_name),
                     report_name.data());
            return nullptr;
        }
        qor_list* out = svc_new_list(c);
        if (!out || slinsc(out, found, QOR_SL_APPEND, "FILE") != 0) {
            svc_fail(c, "%1zCannot insert file to list.");
            return nullptr;
        }
        // The report reads the output's library (assigned to its directory here; the engine
        // de-assigns it when it ends) and its cross-classification from macro variables.
        char libref[9] = {};
        int fresh = 0;
        if (directory.empty() ||
            zlibnam(directory.data(), length_of(directory), libref, nullptr, nullptr, &fresh, nullptr) != 0) {
            svc_fail(c, "%1zUnable to create macros.");
            return out;
        }
        if (fresh) engine_routine<EngineSlot::rskpths>()(con, libref);
        if (catalog_routine<CatalogSlot::rssrepi>()(con, libref, "   ") != 0) svc_fail(c, "%1zUnable to create macros.");
        return out;
    });
}
