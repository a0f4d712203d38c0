// The interval an analysis runs in (analysis_interval.h).
#include "engine/analyses/shared/analysis_interval.h"

namespace {

bool names_an_interval(const interval_spec& spec) { return spec.code != INTERVAL_NONE; }

}  // namespace

interval_spec rsa_run_interval(const RSKANALYSIS* analysis) {
    interval_spec spec{};
    if (analysis != nullptr) {
        spec = analysis->simulation.horizon_interval;
        // The simulation's horizon interval is taken first; the analysis's own interval is used
        // only when the horizon interval is INTERVAL_NONE.
        if (!names_an_interval(spec)) spec = analysis->interval;
    }
    // With neither interval set, or with a null analysis, WEEKDAY is used.
    if (!names_an_interval(spec)) zintstr("WEEKDAY", 7, &spec);
    return spec;
}
