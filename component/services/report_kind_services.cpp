// The class of a report name: 2 a graph report (with its kind word and title), 0 a report
// object, 3 a web report, 1 a report of the report index (with its three-level entry name),
// -1 none of these (status 1).
#include <strings.h>

#include <cstring>
#include <string>
#include <string_view>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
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
        int report_class = kNotAReport;
        if (const GraphReport* graph = graph_report(given)) {
            report_class = kGraphReport;
            char title[256] = {};
            int title_length = 0;
            xpmtext(598, graph->title, title, static_cast<int>(sizeof title), &title_length);
            svc_note(c, "%s %s", graph->kind, title);
        } else {
            std::string entry_name;
            report_class = svc_report_class(con, given, &entry_name);
            if (report_class == kIndexedReport) svc_note(c, "%s", entry_name.c_str());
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
