// The run's analysis processing records (rskruna): one per analysis the project names, chained
// in project order, and the result data sets each analysis kind asks the run to define.
#include <algorithm>
#include <cstring>
#include <string>
#include <initializer_list>

#include "engine/analyses/cashflow/cashflow_analysis.h"
#include "engine/model/analysis_objects/analyses.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/services/catalog.h"
#include "engine/model/variables/variables.h"
#include "engine/run/analysis_services.h"
#include "engine/run/project_run_support.h"
#include "engine/tables/variable_record.h"

using namespace rskrun_support;

namespace {

// A run that is one analysis or portfolio part of a divided run.
bool run_divided(const RSKCON* con) {
    const RSKRUNPARMS* parms = con->run_block->parms;
    return parms != nullptr && (parms->analysis_parts > 1 || parms->portfolio_parts > 1);
}

constexpr int kReadRight = 4;

void request(RSKCON* con, int kind) { con->run_block->result_sets.descriptors[kind].requested = 1; }

// A simulation keeps its draws under the simulated-values option. Its P/L columns (VaR in the
// summary and SIMSTAT, P/L in SIMSTAT, SIMDENS and SIMVALUE) are asked for unless it values
// exposures only; its exposure columns when it values exposures.
// The simulation parts' names and labels are written whole: the built-in parts ("P/L",
// "Return", "Exposure") and each output variable the analysis lists, with "_k" after an array
// element's name; a part's name and label are cut at 32 characters where they are made.
void widen_part_columns(RSKCON* con, const RSKANALYSIS* analysis) {
    RSKRUNRESULTS& results = con->run_block->result_sets;
    int32_t widest = 8;
    for (const RSKNAMECELL* c = analysis->names_head; c != nullptr; c = c->next) {
        int32_t width = c->name.name.length;
        const RSKVARIABLE* variable = rskvar(con, &c->name.name);
        if (variable != nullptr && variable->element_count >= 1)
            width += 1 + static_cast<int32_t>(std::to_string(variable->element_count).size());
        widest = std::max(widest, std::min<int32_t>(width, 32));
    }
    results.longest_part_name = std::max(results.longest_part_name, widest);
    results.longest_part_label = std::max(results.longest_part_label, widest);
}

void request_simulation_sets(RSKCON* con, const RSKANALYSIS* analysis, bool draw_sets) {
    widen_part_columns(con, analysis);
    const RSKOPTREC* options = con->run_block->run_options;
    const bool keeps_draws = options != nullptr && options->simvalues != 0;
    RSKRESDS* sets = con->run_block->result_sets.descriptors;
    const RSKANLSIM& s = analysis->simulation;
    if (!(s.exposure_values != 0 && s.pl_values == 0)) {
        sets[RSKRES_SUMMARY].request_var = sets[RSKRES_SIMSTAT].request_var = 1;
        for (int kind : {RSKRES_SIMSTAT, RSKRES_SIMDENS, RSKRES_SIMVALUE}) sets[kind].request_pl = 1;
    }
    if (s.exposure_values != 0) {
        sets[RSKRES_SUMMARY].request_xar = sets[RSKRES_SIMSTAT].request_xar = 1;
        for (int kind : {RSKRES_SUMMARY, RSKRES_SIMSTAT, RSKRES_SIMDENS, RSKRES_SIMVALUE})
            sets[kind].request_exposure = 1;
    }
    // The statistics set follows SIMSTATS (on by default).
    if (options == nullptr || options->simstats != 0) request(con, RSKRES_SIMSTAT);
    // The density, factor statistics and factor importance sets follow their own output options
    // (SIMDENS, on by default; SIMRFSTATS and SIMRFIM, off by default).
    if (options == nullptr || options->simdens != 0) request(con, RSKRES_SIMDENS);
    if (options != nullptr && options->simrfstats != 0) request(con, RSKRES_SIMRFS);
    if (options != nullptr && options->simrfim != 0) {
        // The importance of a factor the positions do not price with needs its values too: the
        // valuation-summary switch puts every used factor into the states.
        request(con, RSKRES_SIMRFIM);
        con->run_block->valuation_summary = 1;
    }
    // Every simulated market state under SIMSTATES (OUTALL sets it).
    if (options != nullptr && options->simstates != 0) request(con, RSKRES_SIMSTATE);
    // Every normal draw of a covariance or model simulation under SHOCKS.
    if (options != nullptr && options->shocks != 0) request(con, RSKRES_SHOCKS);
    if (draw_sets && keeps_draws) {
        request(con, RSKRES_SIMVALUE);
        // SIMREPS joins SIMVALUE and SIMSTATE by their plain names: only a run that writes both
        // under those names asks for it, so that it never joins another run's SIMSTATE.
        if (options->simstates != 0 && !run_divided(con)) request(con, RSKRES_SIMREPS);
    }
}

RSKANALYSIS* load_analysis(RSKCON* con, const RSKNAMEREC* name) {
    RSKCATOBJ* object = rskanl(con, name);
    return object != nullptr ? static_cast<RSKANALYSIS*>(rssofiq(con, object, kReadRight)) : nullptr;
}

}  // namespace

int find_analysis_output(RSKCON* con, RSKANALYSIS* analysis) {
    RSKRUNRESULTS& results = con->run_block->result_sets;
    const RSKOPTREC* options = con->run_block->run_options;
    switch (analysis->kind) {
    case 1: request(con, RSKRES_INSTVALS); return 0;
    case 2: {
        request(con, RSKRES_SENS);
        RSKRESDS& sens = results.descriptors[RSKRES_SENS];
        // SENS2, the sensitivities one row per factor (and pair), follows the output option
        // SENSTRANS (OUTALL sets it), whatever the analysis's own clauses.
        if (options != nullptr && options->senstrans != 0) request(con, RSKRES_SENS2);
        // INSTTYPE= or INSTID= label the rows: the set then carries InstType and InstID.
        if (analysis->sensitivity.instrument_type.name.length > 0 || analysis->sensitivity.instrument_id.name.length > 0)
            sens.per_instrument = 1;
        const int32_t width = std::min<int32_t>(analysis->name.name.length + 6, 32);
        if (width > results.longest_name) results.longest_name = width;
        // Its rows per instrument carry the analysis's INSTID followed by a six-place number.
        int32_t id = analysis->sensitivity.instrument_id.name.length;
        while (id > 0 && analysis->sensitivity.instrument_id.name.text[id - 1] == ' ') --id;
        if (id > 0) results.longest_inst_id = std::max(results.longest_inst_id, id + 6);
        if (analysis->conditional_count > 0 || analysis->marginal_count > 0) sens.request_xar = 1;
        return 0;
    }
    case 3: request(con, RSKRES_PLCURVE); return 0;
    case 4: request(con, RSKRES_PLSURF); return 0;
    case 5: request(con, RSKRES_SCEN); return 0;
    case 6: case 7: case 8: case 9: case 15: request_simulation_sets(con, analysis, true); return 0;
    case 10:
        request(con, RSKRES_INSTVALS);
        request(con, RSKRES_SIMDENS);
        request(con, RSKRES_DVAR);
        // Its summary rows carry the value at risk.
        results.descriptors[RSKRES_SUMMARY].request_var = 1;
        return 0;
    case 12:
        // Position equivalents are a column of the summary (and of COMBINE); PARTIALDUR belongs to
        // the partial durations of a cash-flow analysis.
        request(con, RSKRES_INSTVALS);
        results.descriptors[RSKRES_SUMMARY].request_poseq = 1;
        return 0;
    case 13: {
        const uint32_t tool = analysis->subtype;
        if (tool == 1) request(con, RSKRES_SCEN);
        else if (tool == 2) {
            xebug("Effective duration not implemented yet");
            return 1;
        } else if (tool == 3) request(con, RSKRES_PARTIALDUR);
        else if (tool >= 4 && tool <= 7) request_simulation_sets(con, analysis, true);
        else request(con, RSKRES_INSTVALS);
        // Bucketed flows are written as gap rows per cell (with the A/L classification).
        if (analysis->bucket_type >= RSKCFL_BUCKET_SIMPLE && analysis->bucket_type <= RSKCFL_BUCKET_ALL)
            request(con, RSKRES_ALGAPS);
        return 0;
    }
    case 14:
        request(con, RSKRES_INSTVALS);
        request(con, RSKRES_ALGAPS);
        // The current exposure is a column of the summary: Exposure, ExpNoNet and Collateral.
        results.descriptors[RSKRES_SUMMARY].request_exposure = 1;
        return 0;
    case 17: {
        request_simulation_sets(con, analysis, false);
        // The frontier (OPTSUM) and the weights per cell (OPTVALUE) follow their output options;
        // a run of one part of a divided run optimises nothing (the combining run does).
        if (run_divided(con)) return 0;
        const RSKOPTREC* options = con->run_block->run_options;
        if (options == nullptr || options->optsummary != 0) request(con, RSKRES_OPTSUM);
        if (options == nullptr || options->optvalues != 0) request(con, RSKRES_OPTVALUE);
        return 0;
    }
    default: return 0;
    }
}

int rskruna(RSKCON* con, RSKPROJECT* project) {
    RSKRUNBLOCK* run = con->run_block;
    // A fresh run: no variable is marked by an analysis yet.
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
        v->analysis_mark = 0;
        v->analysis_use = 0;
        v->outside_pricing = 0;
    }
    const RSKOPTREC* options = run->run_options;
    if (options != nullptr) {
        if (options->instvals) request(con, RSKRES_INSTVALS);
        if (options->outerror) request(con, RSKRES_ERRORS);
        if (options->values) request(con, RSKRES_VALUES);
        // The base-case values of every risk factor, once per run (MKTRATES, and OUTALL with it).
        if (options->mktrates) request(con, RSKRES_MKTRATES);
    }

    int32_t count = 0;
    for (const RSKNAMECELL* cell = project->analyses.head; cell != nullptr; cell = cell->next) {
        ++count;
        RSKANALYSIS* analysis = load_analysis(con, &cell->name.name);
        if (analysis != nullptr && analysis->kind == 13 && rsacflg(con, analysis) != 0) return 1;
    }
    if (count == 0) return 0;

    const size_t bytes = sizeof(RSKANLPROC) * static_cast<size_t>(count);
    auto* records = static_cast<RSKANLPROC*>(run_alloc(con, bytes, "analysis processing structures", RSKMEM_RESULTS));
    if (records == nullptr) return 1;
    request(con, RSKRES_INSTVALS);

    int rc = 0;
    int32_t used = 0;
    for (const RSKNAMECELL* cell = project->analyses.head; cell != nullptr; cell = cell->next) {
        RSKANALYSIS* analysis = load_analysis(con, &cell->name.name);
        if (analysis == nullptr) {
            name_project_message(1305, cell->name, project);
            if (rc < 1) rc = 1;
            continue;
        }
        // The result data sets size their AnalysisName and ResultName columns by the longest name.
        RSKRUNRESULTS& sets = run->result_sets;
        if (analysis->name.name.length > sets.longest_analysis_name)
            sets.longest_analysis_name = analysis->name.name.length;
        const int found = find_analysis_output(con, analysis);
        if (found != 0) {
            name_project_message(2739, analysis->name, project);
            if (rc < found) rc = found;
            continue;
        }
        RSKANLPROC* record = &records[used++];
        record->analysis = analysis;
        record->kind = analysis->kind;
        record->subkind = analysis->subtype;
        record->ordinal = run->analysis_count + 1;
        record->project = project;
        if (run->analyses_tail != nullptr) run->analyses_tail->next = record;
        else run->analyses_head = record;
        run->analyses_tail = record;
        ++run->analysis_count;
    }
    run->result_sets.analyses = run->analyses_head;
    return rc;
}
