// The build phase of a simulation: its settings and options, the category table of the VaR
// types, the cell layout and the scratch of the finish phase, and the current VaR type.
#include <algorithm>
#include <cstring>

#include "common/intervals/interval_spec.h"
#include "engine/analyses/shared/analysis_interval.h"
#include "engine/analyses/simulation/simulation_run.h"
#include "engine/files/market_data.h"
#include "engine/model/categories/categories.h"
#include "engine/model/names/name_records.h"
#include "engine/model/options/engine_options.h"

#include "engine/tables/run_block.h"
#include "engine/tables/run_storage_records.h"
#include "engine/tables/upcall_table.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// Larger replication counts are cut to this value in rsasim0, after an internal message, rather
// than failing the analysis.
constexpr int32_t kMostReplications = 100000000;
constexpr int32_t kDensityDefault = 32;
constexpr int32_t kDensitySmallest = 8;

// Fills exactly 32 bytes with no terminator: the text is copied up to 32 bytes, a negative length
// copies nothing, and the rest is blanks. For example, "Marginal" (length 8) gives 8 letters and
// 24 blanks.
void pad32(char* to, const char* text, int length) {
    std::memset(to, ' ', 32);
    std::memcpy(to, text, static_cast<size_t>(std::min(std::max(length, 0), 32)));
}

// The grid of the density: 32 when NDENSITY is 0 or less, 8 for 1 to 7, else raised to a power
// of two (the kernel fit works on such grids).
int32_t density_points(int32_t option) {
    if (option <= 0) return kDensityDefault;
    if (option < kDensitySmallest) return kDensitySmallest;
    int32_t m = kDensitySmallest;
    while (m < option && m < (1 << 20)) m *= 2;
    return m;
}

// Picks the first option record found: the run's own options, then the run block's options, then
// the connection's current ones. Null when there is no record.
const RSKOPTREC* run_options(RSKCON* con) {
    const RSKRUNBLOCK* run = con->run_block;
    if (run != nullptr && run->run_options != nullptr) return run->run_options;
    if (run != nullptr && run->options != nullptr) return run->options;
    return con->current_options;
}

// Defaults are set first, so a null record leaves them all in place. A value out of range also
// keeps its default; for example, an alpha of 1.0 keeps 0.05. evt_stats and nboot are set only
// from a record.
void read_options(RSKCON* con, RSKSIMWORK* w) {
    const RSKOPTREC* o = run_options(con);
    w->alpha = 0.05;
    w->vardef = 1;
    w->pctldef = 1;
    w->evt_cutoff = 0;
    w->kernel = 1;
    w->bandwidth = 1.0;
    if (o == nullptr) return;
    if (!qor::is_missing(o->alpha) && o->alpha > 0.0 && o->alpha < 1.0) w->alpha = o->alpha;
    w->vardef = o->vardef == 2 ? 2 : 1;
    w->pctldef = o->pctldef >= 1 && o->pctldef <= 5 ? o->pctldef : 1;
    w->evt_cutoff = o->evtcutoff;
    w->evt_stats = o->evtstats != 0;
    w->kernel = o->kernel >= 1 && o->kernel <= 3 ? o->kernel : 1;
    if (!qor::is_missing(o->bandwidth) && o->bandwidth > 0.0) w->bandwidth = o->bandwidth;
    w->nboot = o->nboot;
}

// The density grid is built when the SIMDENS result data set is either requested or already open.
bool density_requested(RSKCON* con) {
    const RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr) return false;
    const RSKRESDS& d = run->result_sets.descriptors[RSKRES_SIMDENS];
    return d.requested != 0 || d.open != 0;
}

// Takes the categories of one list that exist and have members into the table.
void take_categories(RSKCON* con, RSKSIMWORK* w, const RSKNAMECELL* cell, int32_t* taken) {
    const RSKNAMEREC& analysis = w->analysis->name.name;
    for (; cell != nullptr; cell = cell->next) {
        RSKCATEGORY* category = rskcat(con, &cell->name.name);
        // A category that is unknown or has no members is reported and skipped. The table then
        // holds only the categories taken, in list order.
        if (category == nullptr || category->count == 0) {
            xpmlog(598, 2800, cell->name.name.length, cell->name.name.text, analysis.length, analysis.text);
            continue;
        }
        // Row var_types - 1 is the next free row: var_types counts the unconditional case, which
        // has no row.
        pad32(w->categories[w->var_types - 1], cell->name.name.text, cell->name.name.length);
        ++*taken;
        ++w->var_types;
    }
}

// Requests of zero bytes become 8, so the allocator is never asked for nothing. All blocks come
// from the results area.
void* take(RSKCON* con, size_t bytes, const char* label) {
    return rsk_upcalls.rskmem_alloc(con, bytes > 0 ? bytes : 8, label, RSKMEM_RESULTS, 1);
}

// Marks the run failed, so a later call of rsasim0 for it returns at once.
int fail(RSKANLPROC* run) {
    run->failed = 1;
    return 1;
}

}  // namespace

// Case t is 0 for unconditional, 1 to `conditional` for the conditional cases, and the next
// `marginal` values for the marginal ones; any other t is labelled "**Error**". With 2 conditional
// and 1 marginal category, t = 3 is "Marginal" and takes category row 2.
void set_output_ids(RSKCON* con, RSKSIMWORK* w, int32_t t) {
    w->var_type = t;
    const char* label = "**Error**";
    if (t == 0) label = "Unconditional";
    else if (t >= 1 && t <= w->conditional) label = "Conditional";
    else if (t > w->conditional && t <= w->conditional + w->marginal) label = "Marginal";
    pad32(w->var_type_label, label, static_cast<int>(std::strlen(label)));
    if (con->run_block == nullptr) return;
    RSKROWVALUES& row = con->run_block->result_sets.row;
    row.simulation_case = t;
    std::memcpy(row.simulation_mode, w->var_type_label, 32);
    std::memset(row.simulation_category, ' ', sizeof row.simulation_category);
    if (t >= 1 && t < w->var_types) std::memcpy(row.simulation_category, w->categories[t - 1], 32);
}

// Builds the work vector once per run and hangs it on `run`. It returns 0 without doing anything
// for a run already failed, and 1 after marking the run failed on any failure.
int rsasim0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis, int32_t replications) {
    if (con == nullptr || run == nullptr || analysis == nullptr) return 1;
    if (run->failed) return 0;
    if (replications <= 0) return fail(run);
    if (replications > kMostReplications) {
        xebug("rsasim0: nreps=%i too big.", replications);
        // The cut count is used for every later size, including the cell's replication values.
        replications = kMostReplications;
    }
    if (run->run_factor_count < 1) {
        xebug("rsasim0: no risk factors.");
        return fail(run);
    }
    auto* w = static_cast<RSKSIMWORK*>(take(con, sizeof(RSKSIMWORK), "simulation work vector"));
    if (w == nullptr) return fail(run);
    run->work = w;
    run->work_size = sizeof(RSKSIMWORK);
    const RSKANLSIM& s = analysis->simulation;
    w->analysis = analysis;
    w->kind = static_cast<int32_t>(analysis->kind);
    w->replications = replications;
    w->part_first = 0;
    w->part_step = 1;
    w->part_count = replications;
    w->horizon_count = s.horizon_count > 0 && s.horizons != nullptr ? s.horizon_count : 1;
    // The single horizon is static, so `w->horizons` stays valid after this call returns.
    static const int32_t kOneHorizon = 1;
    w->horizons = s.horizon_count > 0 && s.horizons != nullptr ? s.horizons : &kOneHorizon;
    // A seed below 1 is replaced by a fixed default.
    w->seed = s.seed < 1 ? 54321 : s.seed;
    w->generator_code = s.generator;
    // A scale that is missing, zero or negative becomes 1.
    w->scale = qor::is_missing(s.scale) || !(s.scale > 0.0) ? 1.0 : s.scale;
    w->last_replication = -1;
    read_options(con, w);

    // P&L values are kept unless exposure values alone are asked for, without returns.
    const uint8_t pl = s.pl_values || !s.exposure_values || s.returns;
    if (rsaoutv(con, w, analysis, pl, s.exposure_values, s.returns) != 0) return fail(run);

    // Category table: conditional rows first, then marginal ones.
    const int32_t listed = analysis->conditional_count + analysis->marginal_count;
    // At least one row is allocated, so the block exists even when no category is listed. Each row
    // is 32 blank-padded bytes.
    w->categories = static_cast<char(*)[32]>(take(con, static_cast<size_t>(std::max(listed, 1)) * 32, "simulation work vector"));
    if (w->categories == nullptr) return fail(run);
    w->var_types = 1;
    take_categories(con, w, analysis->conditional_head, &w->conditional);
    take_categories(con, w, analysis->marginal_head, &w->marginal);
    // Several cases in the run make its result rows carry the case columns.
    if (w->var_types > 1 && con->run_block != nullptr) con->run_block->result_sets.several_cases = 1;
    // The masks that let a conditional or marginal case take the unconditional prices.
    if (rsk_upcalls.rsk_case_masks_take(con, run, w->var_types) != 0) return fail(run);
    set_output_ids(con, w, 0);

    // Cell layout, computed in 64 bits: statistics, density area and the replication values.
    w->density_on = density_requested(con);
    w->density_points = w->density_on ? density_points(run_options(con) != nullptr ? run_options(con)->ndensity : 0) : 0;
    // Each cell holds the statistics, then the density area, then 8 bytes per replication. With 32
    // density points the density area is (3*32+1)*8 = 776 bytes; with 1000 replications the values
    // add 8000 more.
    w->block_bytes = static_cast<int64_t>(sizeof(RSKSIMSTATS)) +
                     (w->density_points > 0 ? (3 * static_cast<int64_t>(w->density_points) + 1) * 8 : 0) +
                     static_cast<int64_t>(replications) * 8;
    w->area_bytes = static_cast<int64_t>(w->var_types) * w->horizon_count * w->outv_count * w->block_bytes;
    // cell_size is 32-bit, so a layout that does not fit with 8 bytes to spare is reported as out
    // of memory.
    if (w->area_bytes > INT32_MAX - 8) {
        rsk_upcalls.rskmem_no_memory(con, static_cast<size_t>(w->area_bytes), "simulation work vector");
        return fail(run);
    }
    run->cell_size = static_cast<int32_t>(w->area_bytes);
    // An analysis kind not listed keeps the label already set on the run.
    run->label = w->kind == RSKANL_COVSIM ? 5608 : w->kind == RSKANL_HISTSIM ? 5609
               : w->kind == RSKANL_MODELSIM ? 5610 : w->kind == RSKANL_SERIESSIM ? 5611
               : w->kind == RSKANL_POTEXP ? 5615 : run->label;
    run->horizons = w->horizon_count;
    run->draws = replications;
    const int64_t states = static_cast<int64_t>(w->var_types) * w->horizon_count * replications;
    if (con->run_block != nullptr) {
        RSKRUNBLOCK* rb = con->run_block;
        // Planned states add up over the run's analyses, held at INT32_MAX rather than
        // overflowing.
        rb->planned_states = static_cast<int32_t>(std::min<int64_t>(INT32_MAX, rb->planned_states + states));
        rb->result_sets.simulation = 1;
    }

    // Scratch of the finish phase and the risk-factor statistics.
    const size_t r = static_cast<size_t>(replications);
    // One double per replication for the sorted values and for a bootstrap resample, and one int32
    // slot each.
    w->sorted = static_cast<double*>(take(con, r * 8, "simulation work vector"));
    w->resample = static_cast<double*>(take(con, r * 8, "simulation work vector"));
    w->slots = static_cast<int32_t*>(take(con, r * 4, "simulation work vector"));
    if (w->sorted == nullptr || w->resample == nullptr || w->slots == nullptr) return fail(run);
    if (w->density_points > 0) {
        w->density_scratch = static_cast<double*>(take(con, 6 * static_cast<size_t>(w->density_points) * 8,
                                                        "simulation kernel work vector"));
        // Twice the replications, for the kernel fit's folded values.
        w->fold_values = static_cast<double*>(take(con, 2 * r * 8, "simulation kernel work vector"));
        if (w->density_scratch == nullptr || w->fold_values == nullptr) return fail(run);
    }
    w->rf_count = run->run_factor_count;
    // One risk-factor statistic per case, horizon and factor.
    const size_t rf = static_cast<size_t>(w->var_types) * static_cast<size_t>(w->horizon_count) *
                      static_cast<size_t>(w->rf_count);
    w->rf_stats = static_cast<RSKSIMRFSTAT*>(take(con, rf * sizeof(RSKSIMRFSTAT), "simulation risk factors info"));
    w->factor_weights = static_cast<uint8_t*>(take(con, static_cast<size_t>(w->rf_count), "simulation risk factors info"));
    if (w->rf_stats == nullptr || w->factor_weights == nullptr) return fail(run);
    const RSKRESDS* importance = con->run_block != nullptr ? &con->run_block->result_sets.descriptors[RSKRES_SIMRFIM]
                                                           : nullptr;
    // Per-replication factor values are kept only when the SIMRFIM result data set is requested or
    // open. They start missing so that unfilled states stay missing.
    if (importance != nullptr && (importance->requested != 0 || importance->open != 0)) {
        const size_t count = rf * r;
        w->rf_values = static_cast<double*>(take(con, count * 8, "simulation sensitivities"));
        if (w->rf_values == nullptr) return fail(run);
        for (size_t i = 0; i < count; ++i) w->rf_values[i] = qor::missing();
    }
    // Minimum, maximum, base and every cut start missing until states are seen.
    for (size_t i = 0; i < rf; ++i) {
        w->rf_stats[i].minimum = w->rf_stats[i].maximum = w->rf_stats[i].base = qor::missing();
        for (double& c : w->rf_stats[i].cuts) c = qor::missing();
    }

    // The horizons are counted in the interval the analysis runs in: its own, else its data's
    // (taken when the data were opened, or from their definition by a run that opens none), else
    // WEEKDAY.
    rskmd_take_named_interval(con, analysis);
    w->interval = rsa_run_interval(analysis);
    // Date-time intervals date the analysis from the run's time; other intervals date it from the
    // base date. Without a run block the date is missing.
    w->datetime = w->interval.kind == INTERVAL_KIND_SECONDS;
    const RSKRUNBLOCK* rb = con->run_block;
    w->analysis_date = rb != nullptr ? (w->datetime ? rb->run_time : rb->base_date) : qor::missing();
    w->generated_date = qor::missing();
    // EVALDATE= fixes the horizon date (a cash-flow analysis's own, or the one it took from the
    // analysis it borrows; an optimisation's is its simulation's).
    w->fixed_date = analysis->evaluation_date;
    w->fixed_steps = analysis->more_dates;
    w->step_dates = nullptr;
    if (w->datetime && con->run_block != nullptr) con->run_block->result_sets.datetime_grid = 1;
    // A horizon whose date leaves the calendar from this run's date would price states without a
    // date: the analysis fails naming it (the statement refuses those that leave it from any date).
    for (int32_t h = 0; h < w->horizon_count && !qor::is_missing(w->analysis_date); ++h) {
        // A missing value from rskincValDate means the horizon's date falls past the calendar.
        if (!qor::is_missing(rskincValDate(con, w, w->horizons[h]))) continue;
        xpslog("%1zHorizon %i of analysis %*s takes its date past 26 December 20000, the calendar's last day, from "
               "the run's date (%s intervals); the analysis is not run.",
               w->horizons[h], analysis->name.name.length, analysis->name.name.text, w->interval.text);
        return fail(run);
    }
    return 0;
}
