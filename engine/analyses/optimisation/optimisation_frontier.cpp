// The efficient frontier of an optimisation as a graph: the OPTSUM rows of one output group
// become the points of an "OptSum" data object (the horizon's date, the optimal objective and the
// constraint it reaches), drawn as "EfficientFrontier" through the output-delivery manager.
#include <cstdio>

#include "engine/analyses/optimisation/optimisation_run.h"
#include "host/missing.h"
#include "host/output_delivery.h"
#include "host/print.h"

namespace {

const char* label_of(int32_t code) {
    switch (code) {
    case RSKOPT_RETURN: return "Return";
    case RSKOPT_STD: return "Standard Deviation";
    case RSKOPT_ES: return "Expected Shortfall";
    case RSKOPT_VAR: return "At Risk Value";
    default: return "";
    }
}

}  // namespace

bool rsaport_graphs_wanted() {
    long answer = 0;
    wpdquery(1334, 13, &answer);
    return answer != 0;
}

int optplotd(RSKCON*, const RSKOPTRUN* opt, qor_wpd_object** object) {
    int rc = wpdobject("OptSum", "risk.risk.OptSum", object);
    if (rc < 0) {
        xprrlog(1, rc);
        return rc;
    }
    char date_label[256] = {};
    if (xpmtext(598, 5209, date_label, static_cast<int>(sizeof date_label), nullptr) != 0)
        std::snprintf(date_label, sizeof date_label, "Date");
    // The first value column is the objective, the second the constraint.
    if ((rc = wpdcolumn(*object, "Date", date_label, "DATE9.")) < 0 ||
        (rc = wpdcolumn(*object, "Return", label_of(opt->objective), "BEST12.")) < 0 ||
        (rc = wpdcolumn(*object, "Risk", label_of(opt->constraint), "BEST12.")) < 0) {
        xprrlog(1, rc);
        wpdfree(*object);
        *object = nullptr;
        return rc;
    }
    return 0;
}

int optplot_point(qor_wpd_object* object, double date, double objective, double constraint) {
    const double point[3] = {date, objective, constraint};
    return wpdrow(object, point);
}

int optplotp(RSKCON*, const RSKOPTRUN* opt, qor_wpd_object* object, int32_t simulation_case) {
    const RSKNAMEREC& name = opt->run->analysis->name.name;
    char title[512];
    std::snprintf(title, sizeof title, "Efficient Frontier (AnalysisName: %.*s SimulationCase: %d)", name.length,
                  name.text, simulation_case);
    const char* graph_template = opt->res.horizons > 1 ? "risk.risk.graphics.EfficientFrontierSurface"
                                                       : "risk.risk.graphics.EfficientFrontier";
    const int rc = wpdgraph(object, "EfficientFrontier", "Efficient Frontier", graph_template, title);
    if (rc < 0) xprrlog(1, rc);
    wpdclear(object);
    return rc < 0 ? rc : 0;
}
