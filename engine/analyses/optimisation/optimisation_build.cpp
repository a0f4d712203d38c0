// The optimisation's build and state phases: the underlying simulation does the work, the
// optimisation checks that the run can be optimised and reserves its result blocks in every cell.
#include <cstdint>
#include <cstring>

#include "engine/analyses/model_simulation/model_montecarlo.h"
#include "engine/analyses/optimisation/optimisation_constraints.h"
#include "engine/analyses/optimisation/optimisation_run.h"
#include "engine/analyses/sensitivity/sensitivity_shifts.h"
#include "engine/analyses/simulation/simulation_generators.h"
#include "engine/analyses/simulation/simulation_run.h"
#include "engine/tables/engine_options_records.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/upcall_table.h"
#include "host/print.h"

namespace {

constexpr int kOptimisationLabel = 5617;

int simulation_build(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis) {
    switch (analysis->optimisation.simulation_kind) {
    case 1: return rsamsm0(con, run, analysis);
    case 2: return rsacsm0(con, run, analysis);
    case 3: return rsahsm0(con, run, analysis);
    case 4: return rsassm0(con, run, analysis);
    default: return 0;
    }
}

// An optimum over one part's cells or draws is not the book's: a divided run prices the states
// for the run that combines the parts, and that run optimises over the whole book.
bool run_in_parts(const RSKCON* con) {
    const RSKRUNBLOCK* block = con->run_block;
    if (block == nullptr || block->parms == nullptr) return false;
    return block->parms->analysis_parts > 1 || block->parms->portfolio_parts > 1;
}

int32_t problem_of(int32_t objective, int32_t constraint) {
    if (objective == RSKOPT_RETURN && constraint == RSKOPT_STD) return RSKOPT_MAX_RETURN_STD;
    if (objective == RSKOPT_STD && constraint == RSKOPT_RETURN) return RSKOPT_MIN_STD;
    if (objective == RSKOPT_RETURN && constraint == RSKOPT_VAR) return RSKOPT_MAX_RETURN_VAR;
    if (objective == RSKOPT_VAR && constraint == RSKOPT_RETURN) return RSKOPT_MIN_VAR;
    if (objective == RSKOPT_RETURN && constraint == RSKOPT_ES) return RSKOPT_MAX_RETURN_ES;
    if (objective == RSKOPT_ES && constraint == RSKOPT_RETURN) return RSKOPT_MIN_ES;
    return 0;
}

// The constraint and bounds data sets named by the definition are opened now, so that a data set
// that cannot be read fails the build.
int open_dataset(RSKCON* con, RSKOPTDS* ds, int32_t kind, const RSKOBJNAME& reference) {
    if (reference.name.length <= 0) return 0;
    if (opt_dataset_set(ds, kind, reference.name.text, reference.name.length) != 0) {
        xpmlog(598, 8130, reference.name.length, reference.name.text);
        return 1;
    }
    if (condso(con, ds) == 0) return 0;
    xpmlog(598, 8130, reference.name.length, reference.name.text);
    return 1;
}

int open_datasets(RSKCON* con, RSKANALYSIS* analysis, RSKOPTRES* res) {
    if (open_dataset(con, &res->lincon, RSKOPT_DS_LINCON, analysis->constraint_data) != 0) return 1;
    return open_dataset(con, &res->bounds, RSKOPT_DS_BOUNDS, analysis->bounds_data);
}

}  // namespace

uint8_t* rsaport_block(const RSKOPTRUN* opt, uint8_t* cell, int32_t g, int32_t h) {
    return cell + opt->run->cell_offset + opt->block_offset + g * opt->group_bytes + opt->horizon_offsets[h];
}

int rsaport0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis) {
    if (con == nullptr || run == nullptr || analysis == nullptr || con->run_block == nullptr) return 1;
    const RSKNAMEREC& name = analysis->name.name;
    // The aggregation is built after the analyses; the project's cross-classification is known.
    if (con->run_block->cross_class == nullptr) {
        xpmlog(598, 8136, name.length, name.text);
        run->failed = 1;
        return 1;
    }
    const bool part_only = run_in_parts(con);
    if (part_only) xpmlog(598, 8141, name.length, name.text);
    const RSKANLOPT& definition = analysis->optimisation;
    const int32_t problem = problem_of(definition.objective, definition.constraint);
    if (problem == 0) {
        xpmlog(598, 8126, name.length, name.text);
        return 1;
    }
    const int built = simulation_build(con, run, analysis);
    if (built != 0) return built;
    RSKSIMWORK* w = rsasim_work(run);
    if (w == nullptr) return 1;
    if (w->outv_count > 2) {
        xpmlog(598, 8128, w->outv_count - 1);
        return 1;
    }
    if (definition.target_lists != w->horizon_count) {
        xpmlog(598, 8127, definition.target_lists, w->horizon_count);
        return 1;
    }
    auto* opt = static_cast<RSKOPTRUN*>(rsa_run_alloc(con, sizeof(RSKOPTRUN), "optimization results structure"));
    if (opt == nullptr) return 1;
    RSKOPTRES& res = opt->res;
    opt->run = run;
    opt->part_only = part_only ? 1 : 0;
    res.problem = problem;
    res.problem_flags[problem] = 1;
    opt->objective = definition.objective;
    opt->constraint = definition.constraint;
    // Any debug option: the step's DEBUGS or DEBUGD, or a category of the DEBUG statement.
    res.print = con->debug_categories != 0 || con->echo != 0 || con->debug_detail != 0;
    res.pctldef = w->pctldef;
    res.alpha = res.alpha_option = w->alpha;
    const RSKOPTREC* options = con->run_block->run_options != nullptr ? con->run_block->run_options
                                                                        : con->run_block->options;
    opt->drop = 0.5;
    if (options != nullptr) {
        opt->brute_var = options->brutevaropt != 0;
        if (options->varoptdrop > 0.0 && options->varoptdrop <= 1.0) opt->drop = options->varoptdrop;
    }
    opt->output_variable = w->outv_count == 2 ? 1 : 0;
    opt->value_mode = definition.value_mode == 2 ? 2 : 1;
    res.groups = w->var_types;
    res.horizons = w->horizon_count;
    res.draws = w->replications;
    run->label = kOptimisationLabel;
    if (open_datasets(con, analysis, &res) != 0) return 1;

    // The result blocks follow the simulation's area of the cell, at an 8-byte offset.
    opt->horizon_offsets = static_cast<int64_t*>(
        rsa_run_alloc(con, sizeof(int64_t) * static_cast<size_t>(res.horizons), "optimization offset / size vector"));
    if (opt->horizon_offsets == nullptr) return 1;
    int64_t group_bytes = 0;
    for (int32_t h = 0; h < res.horizons; ++h) {
        opt->horizon_offsets[h] = group_bytes;
        group_bytes += 3 * 8 * static_cast<int64_t>(definition.target_counts[h]);
    }
    opt->group_bytes = group_bytes;
    const int64_t offset = (static_cast<int64_t>(run->cell_size) + 7) / 8 * 8;
    const int64_t size = offset + group_bytes * res.groups;
    if (size > INT32_MAX - 8) {
        rsk_upcalls.rskmem_no_memory(con, static_cast<size_t>(size), "optimization offset / size vector");
        return 1;
    }
    opt->block_offset = static_cast<int32_t>(offset);
    run->cell_size = static_cast<int32_t>(size);
    run->optimisation = opt;
    return 0;
}

int rsaport1(RSKCON* con, RSKANLPROC* run) {
    if (run == nullptr || run->analysis == nullptr) return 1;
    switch (run->analysis->optimisation.simulation_kind) {
    case 1: return rsamsm1(con, run);
    case 2: return rsacsm1(con, run);
    case 3: return rsahsm1(con, run);
    case 4: return rsassm1(con, run);
    default: return 0;
    }
}
