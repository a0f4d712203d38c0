// The result data sets a run was asked for and could not write, each named in the log with why:
// those of a run that prices no position, and the cash-flow sets of a run without their analysis.
#include "engine/run/sets_not_written.h"

#include <cstdint>

#include "engine/output/rskgds.h"
#include "engine/run/pricing.h"
#include "engine/run/project_run_support.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/cashflow_analysis_records.h"
#include "engine/tables/name_text.h"
#include "host/print.h"

// Whether the run's result data set of `kind` was written: defined, and given rows.
namespace {

void say_not_written(const RSKPROJECT* project, const char* set, const char* why) {
    xpslog("%2z%s is not written by the run of project %*s: %s.", set, rsk_names::length_of(project->name),
           rsk_names::text_of(project->name), why);
}

bool written(const RSKRUNBLOCK* run, int kind) {
    const RSKRESDS& set = run->result_sets.descriptors[kind];
    return set.open != 0 && set.rows > 0;
}

}  // namespace

// A run that prices no position (it reads the prices or the aggregations of earlier runs back)
// cannot write every data set that a run pricing them writes: each one asked for and not written
// is named, with why, rather than left out without a word.
void rskrun_name_sets_not_written(const RSKRUNBLOCK* run, const RSKRUNPARMS* parms, const RSKOPTREC* options,
                                  const RSKPROJECT* project_record) {
    if (parms->kind_counts[RSKPORT_PRICE] > 0 || parms->mode != RSKRUN_MODE_COMPLETE) return;
    const bool prices_read = parms->kind_counts[RSKPORT_READ_PRICES] > 0;
    const bool states_made = parms->generate_states != 0 || parms->read_states != 0;
    const char* no_pricing = "it reads earlier aggregations back and prices no position";
    auto say = [&](const char* set, const char* why) { say_not_written(project_record, set, why); };
    // The price members of parts are merged into the run's ALLPRICE; a whole run's are not copied.
    bool merges_parts = false, portfolio_parts = false;
    for (int32_t i = 0; i < parms->entry_count; ++i) {
        const RSKPORTENTRY& e = parms->entries[i];
        if (e.kind == RSKPORT_READ_PRICES && (e.analysis_parts > 1 || e.portfolio_parts > 1)) merges_parts = true;
        if (e.kind == RSKPORT_READ_PRICES && e.portfolio_parts > 1) portfolio_parts = true;
    }
    if (options->allprice != 0 && !merges_parts)
        say("ALLPRICE", prices_read ? "it reads the prices back, and prices are written by the run that makes "
                                      "its states and prices them"
                                    : no_pricing);
    if (options->instvals != 0 && !prices_read && run->result_sets.descriptors[RSKRES_INSTVALS].open == 0)
        say("INSTVALS", no_pricing);
    if (options->allstates != 0 && !states_made && !rsk_states_from_parts(parms))
        say("STATES", prices_read ? "it reads the prices back and neither makes its states nor reads them back "
                                    "(STATELIB=)"
                                  : no_pricing);
    // Each position's base-state flows and durations come from its pricing: the runs that price
    // the positions (the parts) write them, each its own INSTCFS member.
    if (prices_read && run->result_sets.descriptors[RSKRES_INSTCFS].open != 0 && !written(run, RSKRES_INSTCFS))
        say("INSTCFS", merges_parts ? "it reads the prices back, and the positions' flows and durations are in the "
                                      "INSTCFS members of the parts that priced them"
                                    : "it reads the prices back, and the positions' flows and durations are written "
                                      "by the run that prices them");
    // A position's rows of VALUES come from its pricing. Portfolio parts' members are merged
    // (the merge names a missing one); other runs reading prices back write none.
    if (options->values != 0 && prices_read && !portfolio_parts && !written(run, RSKRES_VALUES))
        say("VALUES", merges_parts ? "it reads the prices back, and the positions' values by state are in the VALUES "
                                     "members of the parts that priced them"
                                   : "it reads the prices back, and the positions' values by state are written by "
                                     "the run that prices them");
    bool simulates = false;
    for (const RSKANLPROC* r = run->analyses_head; r != nullptr; r = r->next)
        if (!r->failed && rsk_simulation_kind(static_cast<uint32_t>(rskrun_support::kind_of(r)))) simulates = true;
    // Portfolio parts' SIMSTATE is copied, or named where the copy is made.
    if (simulates && !states_made && run->result_sets.descriptors[RSKRES_SIMSTATE].requested != 0 &&
        !written(run, RSKRES_SIMSTATE) && !rsk_states_from_portfolio_parts(parms))
        say("SIMSTATE", "it makes no simulated states of its own");
}

void rskrun_name_cashflow_sets_not_written(const RSKRUNBLOCK* run, const RSKRUNPARMS* parms, const RSKOPTREC* options,
                                           const RSKPROJECT* project) {
    if (parms->kind_counts[RSKPORT_PRICE] == 0 || parms->mode != RSKRUN_MODE_COMPLETE) return;
    // A cash-flow analysis evaluates the positions' flows; one with a bucket type asks for gaps.
    bool evaluates = false, gaps_asked = false;
    for (const RSKANLPROC* r = run->analyses_head; r != nullptr; r = r->next) {
        if (r->failed || rskrun_support::kind_of(r) != 13 || r->analysis == nullptr) continue;
        evaluates = true;
        if (r->analysis->bucket_type >= RSKCFL_BUCKET_SIMPLE && r->analysis->bucket_type <= RSKCFL_BUCKET_ALL)
            gaps_asked = true;
    }
    if (options->instcfs != 0 && !evaluates && !written(run, RSKRES_INSTCFS))
        say_not_written(project, "INSTCFS", "it has no cash-flow analysis, which evaluates the positions' flows");
    const bool grid = rsk_names::length_of(project->cf_bucket) > 0;
    if (project->altype != 0 && grid && !gaps_asked)
        say_not_written(project, "ALGAPS",
                        "ALTYPE= and CFBUCKET= ask for gaps, and no analysis of the run places flows in buckets (a "
                        "CASHFLOW analysis with a bucket type)");
}
