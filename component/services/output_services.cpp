// What a run wrote (GetOutputDetail): the output's stored definition, its directory, and the
// labels of the result data sets and multidimensional databases found there, with the graph
// reports the data sets can show and the reports of the output's project.
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "common/files/names.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/output_records.h"
#include "engine/tables/projects_records.h"
#include "host/print.h"

namespace {

constexpr int kReadRight = 4;

struct ResultMember {
    const char* member;
    int label;            // message 598/label is the member's label
    const char* report;   // the graph report that shows it, or null
};

// In the order the reply lists them.
const ResultMember kMembers[] = {
    {"ERRORS", 5100, nullptr},      {"INSTVALS", 5101, nullptr},   {"MKTRATES", 5102, nullptr},
    {"COMBINE", 5103, nullptr},     {"SUMMARY", 5104, nullptr},    {"SENS", 5105, nullptr},
    {"SENS2", 5111, nullptr},       {"SCEN", 5106, nullptr},       {"DVAR", 5112, nullptr},
    {"PLCURVE", 5107, "ProfitLossCurvePlot"}, {"PLSURF", 5108, "ProfitLossSurfacePlot"},
    {"SIMSTAT", 5121, "SimulationStatistics"}, {"SIMDENS", 5122, "SimulationDensityPlot"},
    {"SIMRFIM", 5123, "SimulationSensitivityPlot"}, {"SIMSTATE", 5124, nullptr}, {"SIMVALUE", 5125, nullptr},
    {"SIMREPS", 5126, nullptr},     {"SIMRFS", 5127, nullptr},     {"MKTSTATE", 5191, nullptr},
    {"ALLPRICE", 5192, nullptr},    {"SHOCKS", 5193, nullptr},     {"MODCOV", 5194, nullptr},
    {"STATES", 5180, nullptr},      {"PRICES", 5183, nullptr},     {"OPTSUM", 5136, nullptr},
    {"OPTVALUE", 5137, nullptr},    {"OPTRESLT", 5138, nullptr},   {"ALLCASHFLOW", 5113, nullptr},
    {"PARTIALDUR", 5114, nullptr},  {"ALGAPS", 5115, nullptr},
};

// A result member is the file <directory>/<member in lower case> with the extension of its type:
// ".qor7bdat" for a data set, ".qor7bmdb" for a multidimensional database.
bool member_exists(const std::string& directory, const char* member, const char* extension) {
    std::string file = directory + "/";
    for (const char* c = member; *c; ++c) file += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    file += extension;
    return ::access(file.c_str(), F_OK) == 0;
}

// The sublist `name` of a list, emptied; made and added when there is none.
qor_list* emptied_sublist(RSKSVCCTX* c, qor_list* list, const char* name) {
    qor_list* sublist = nullptr;
    if (slgnl(list, name, &sublist) == 0 && sublist) {
        slclear(sublist);
        return sublist;
    }
    sublist = svc_new_list(c);
    return sublist && slsnl(list, name, slid(sublist)) == 0 ? sublist : nullptr;
}

// After the graph reports, one item per report of the output's project, in the project's order,
// named by the report: an entry of the report index answers its three-level name, a report object
// or web report its own name. A report found nowhere is logged and passed over, as an output
// whose project is gone adds none. False after the call failed.
bool add_project_reports(RSKSVCCTX* c, const RSKOUTOBJ* output, qor_list* reports) {
    RSKCON* con = c->control;
    const std::string_view project_name = svc_name(output->project_name);
    const RSKNAMEREC key = svc_name_record(project_name);
    RSKCATOBJ* object = project_name.empty() ? nullptr : engine_routine<EngineSlot::rskprj>()(con, &key);
    const auto* project =
        object ? static_cast<const RSKPROJECT*>(catalog_routine<CatalogSlot::rssofiq>()(con, object, kReadRight))
               : nullptr;
    if (!project) return true;
    for (const RSKNAMECELL* cell = project->reports.head; cell != nullptr; cell = cell->next) {
        const std::string report(svc_name(cell->name));
        std::string entry_name;
        const int report_class = svc_report_class(con, report, &entry_name);
        if (report_class < 0) {
            xpslog("%2zReport %*s in project %*s cannot be found.", static_cast<int>(report.size()), report.data(),
                   static_cast<int>(project_name.size()), project_name.data());
            continue;
        }
        const std::string& value = report_class == 1 ? entry_name : report;
        if (slinsc(reports, value, QOR_SL_APPEND, report) != 0) {
            svc_fail(c, "%1zfail to make reports list ");
            return false;
        }
    }
    return true;
}

}  // namespace

const char* rskuvq_GetOutputDetail(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const std::string given = name ? name : "";
        const int n = static_cast<int>(given.size());
        const RSKNAMEREC key = svc_name_record(given);
        RSKCATOBJ* object = given.empty() ? nullptr : engine_routine<EngineSlot::rskout>()(con, &key);
        auto* output = object ? static_cast<RSKOUTOBJ*>(catalog_routine<CatalogSlot::rssofiq>()(con, object, kReadRight))
                              : nullptr;
        if (!output) {
            svc_fail(c, "Can't find output %*s.", n, given.data());
            return nullptr;
        }
        qor_list* out = svc_new_list(c);
        if (!out || catalog_routine<CatalogSlot::rssofil>()(con, object, slid(out)) != 0) {
            svc_fail(c, "ERROR in creating list for output %*s.", n, given.data());
            return nullptr;
        }
        while (const int at = slsrchn(out, "SECURITIES")) slditm(out, at);
        qor_list* data_sets = emptied_sublist(c, out, "DATASET");
        qor_list* databases = emptied_sublist(c, out, "MDDB");
        if (!data_sets || !databases) {
            svc_fail(c, "Error in getting sublist for output %*s.", n, given.data());
            return nullptr;
        }
        if (!svc_output_directory(con, object, output)) {
            slsnc(out, "PATH", "Non-existent");
            slsnc(out, "LIBNAME", " ");
            svc_fail(c, "Cannot find the directory for output %*s.", n, given.data());
            return out;
        }
        const std::string directory(output->path, static_cast<size_t>(output->path_length > 0 ? output->path_length : 0));
        // The client reads the members through LIBNAME (the graph services open them by it): a
        // reference is assigned to the directory now, or the one already assigned to it is named.
        char assigned[8];
        std::memset(assigned, ' ', sizeof assigned);
        if (zlibnm2(directory.data(), static_cast<int>(directory.size()), assigned, nullptr, nullptr, nullptr, "V9") !=
            0) {
            svc_fail(c, "Cannot assign libname for output %*s.", n, given.data());
            return nullptr;
        }
        std::memcpy(output->libref, assigned, sizeof assigned);
        std::string libref(assigned, 8);
        while (!libref.empty() && (libref.back() == ' ' || libref.back() == '\0')) libref.pop_back();
        qor_list* reports = svc_new_list(c);
        if (!reports || slsnc(out, "PATH", directory) != 0 || slsnc(out, "LIBNAME", libref) != 0) {
            svc_fail(c, "Error in creating a new list for reports.");
            return nullptr;
        }
        bool simulation_statistics = false;
        for (const ResultMember& m : kMembers) {
            const bool data_set = member_exists(directory, m.member, ".qor7bdat");
            const bool database = member_exists(directory, m.member, ".qor7bmdb");
            if (!data_set && !database) continue;
            char label[256] = {};
            int label_length = 0;
            xpmtext(598, m.label, label, sizeof label, &label_length);
            if (database && slinsc(databases, label, QOR_SL_APPEND, "") != 0) {
                svc_fail(c, "Error in creating reports list.");
                return nullptr;
            }
            if (!data_set) continue;
            if (slinsc(data_sets, label, QOR_SL_APPEND, "") != 0 ||
                (m.report && slinsc(reports, m.report, QOR_SL_APPEND, "") != 0)) {
                svc_fail(c, "Error in creating reports list.");
                return nullptr;
            }
            const std::string_view member(m.member);
            if (member == "SIMSTAT" || member == "SIMRFIM") simulation_statistics = true;
            if (member == "SIMRFIM" && simulation_statistics &&
                slinsc(reports, "SimulationOverTime", QOR_SL_APPEND, "") != 0) {
                svc_fail(c, "Error in creating reports list.");
                return nullptr;
            }
        }
        // Statistics without a sensitivity data set still offer the statistics over time.
        if (simulation_statistics && slsrchc(reports, "SimulationOverTime") == 0 &&
            slinsc(reports, "SimulationOverTime", QOR_SL_APPEND, "") != 0) {
            svc_fail(c, "Error in creating reports list.");
            return nullptr;
        }
        if (slsnl(out, "REPORTS", slid(reports)) != 0) {
            svc_fail(c, "Error in creating reports list.");
            return nullptr;
        }
        if (!add_project_reports(c, output, reports)) return nullptr;
        return out;
    });
}
