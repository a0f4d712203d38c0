// The class of a report name: 2 a graph report (with its kind word and title), 0 a report
// object, 3 a web report, 1 a report of the report index (with its three-level entry name),
// -1 none of these (status 1).
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/report_index_records.h"
#include "host/print.h"

namespace {

enum ReportClass { kNotAReport = -1, kReportObject = 0, kIndexedReport = 1, kGraphReport = 2, kWebReport = 3 };

struct GraphReport {
    const char* name;
    const char* kind;
    int title;                 // message 598/n
};

constexpr GraphReport kGraphReports[] = {
    {"ProfitLossCurvePlot", "PLCURVE", 5107},     {"ProfitLossSurfacePlot", "PLSURF", 5108},
    {"SimulationDensityPlot", "SIMDENS", 5122},   {"SimulationStatistics", "SIMSTAT", 5121},
    {"SimulationSensitivityPlot", "SIMRFIM", 5123}, {"SimulationOverTime", "SIMTIME", 5123},
};

constexpr size_t kEntryNameLimit = 200;

std::string trimmed(const char* text, size_t size) {
    std::string out(text, size);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\0')) out.pop_back();
    return out;
}

const GraphReport* graph_report(std::string_view name) {
    for (const GraphReport& report : kGraphReports)
        if (name.size() == std::strlen(report.name) && strncasecmp(name.data(), report.name, name.size()) == 0)
            return &report;
    return nullptr;
}

}  // namespace

const char* rskuvq_CheckReportKind(RSKSVCCTX* context, const char* name, uint32_t* length) {
    const std::string given = name ? name : "";
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        RSKCON* con = c->control;
        const RSKNAMEREC key = svc_name_record(given);
        int report_class = kNotAReport;
        if (const GraphReport* graph = graph_report(given)) {
            report_class = kGraphReport;
            char title[256] = {};
            int title_length = 0;
            xpmtext(598, graph->title, title, static_cast<int>(sizeof title), &title_length);
            svc_note(c, "%s %s", graph->kind, title);
        } else if (given.empty()) {
            report_class = kNotAReport;
        } else if (engine_routine<EngineSlot::rskrep>()(con, &key)) {
            report_class = kReportObject;
        } else if (engine_routine<EngineSlot::rskweb>()(con, &key)) {
            report_class = kWebReport;
        } else if (const auto* entry = static_cast<const RSKREPINDEX*>(catalog_routine<CatalogSlot::rssrpt>()(con, &key))) {
            report_class = kIndexedReport;
            std::string entry_name;
            if (entry->environment) entry_name = trimmed(entry->environment->libref, sizeof entry->environment->libref);
            entry_name += ".";
            entry_name += svc_name(entry->application);
            entry_name += ".";
            entry_name += trimmed(entry->application_type, sizeof entry->application_type);
            entry_name.resize(std::min(entry_name.size(), kEntryNameLimit));
            svc_note(c, "%s", entry_name.c_str());
        }
        // Not a report: status 1, and the class -1 is still answered.
        if (report_class == kNotAReport) svc_fail(c, "%*s is not a report.", static_cast<int>(given.size()), given.data());
        if (slinsd(out, report_class, QOR_SL_APPEND, "") != 0) {
            svc_fail(c, "%1zError: in creating list.");
            return nullptr;
        }
        return out;
    });
}
