// The optimisation's output rows: OPTVALUE, per cell and per output group, horizon and target,
// the current and optimal weights and values with the buy or sell amount; OPTSUM, once per run,
// a row per target with the current and optimal measures (the efficient frontier's points).
#include <cmath>
#include <cstring>

#include "engine/analyses/optimisation/optimisation_run.h"
#include "engine/analyses/simulation/simulation_run.h"
#include "engine/tables/position_loop_records.h"
#include "engine/tables/run_block.h"
#include "host/missing.h"

namespace {

// Reads a double from a byte position that need not be aligned for a double: the bytes are copied
// rather than read through a cast pointer.
double get_double(const uint8_t* at) {
    double x;
    std::memcpy(&x, at, sizeof x);
    return x;
}

// Fills the fixed-width field with blanks, then copies the text, cut at the width and with no
// terminating NUL. For example, "Return" in a 20-byte field becomes "Return" followed by 14
// blanks.
void put_text(char* field, size_t width, const char* text) {
    std::memset(field, ' ', width);
    const size_t length = std::strlen(text);
    std::memcpy(field, text, length < width ? length : width);
}

// The measure's name in OPTSUM; "Return" is "Potential Exposure" in a run that measures the
// current exposure.
const char* measure_name(int32_t code, bool exposure) {
    // An unknown code gives "", which put_text turns into a field of blanks only.
    switch (code) {
    case RSKOPT_RETURN: return exposure ? "Potential Exposure" : "Return";
    case RSKOPT_STD: return "Standard Deviation";
    case RSKOPT_ES: return "Expected Shortfall";
    case RSKOPT_VAR: return "At Risk Value";
    default: return "";
    }
}

// Gives the amount as a percentage of the absolute current value, so the sign of the current value
// does not flip it. For example, 50 over -200 gives 25. The result is missing when either value is
// missing or the current value is 0.
double percent_of(double amount, double current) {
    if (qor::is_missing(amount) || qor::is_missing(current) || current == 0.0) return qor::missing();
    return amount * 100.0 / std::fabs(current);
}

}  // namespace

// Writes an OPTSUM request through rsaport6. For OPTVALUE it writes one row for this cell per
// group, horizon and target. Any other kind, or a run without scenario info, writes nothing and
// returns 0. Otherwise it returns the largest code the writer gave.
int rsaport5(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    RSKOPTRUN* opt = rsaport_state(run);
    if (opt == nullptr || resds == nullptr) return 1;
    if (resds->kind == RSKRES_OPTSUM) return rsaport6(con, run, writer, resds);
    if (resds->kind != RSKRES_OPTVALUE || opt->res.info == nullptr) return 0;
    const RSKOPTRES& res = opt->res;
    RSKROWVALUES& row = con->run_block->result_sets.row;
    // The cell's head lies run->cell_offset bytes before the area handed in.
    uint8_t* cell = static_cast<uint8_t*>(area) - run->cell_offset;
    double current;
    std::memcpy(&current, cell + offsetof(RSKCELLHEAD, value_sum), sizeof current);
    const double total = res.table.total_value;
    const bool weighable = !opt->weights_undefined;
    int rc = 0;
    for (int32_t g = 0; g < res.groups; ++g)
        for (int32_t h = 0; h < res.horizons; ++h) {
            // A group and horizon whose scenario info is missing has no results and writes no
            // rows.
            if (rsaport_info(opt, g, h)->missing) continue;
            const int32_t targets = rsaport_results(opt, g, h)->target_count;
            // The cell's block holds three runs of targets doubles: the weights, then the buy
            // amounts, then the sell amounts. With 3 targets, target k's weight is at byte 8k, its
            // buy amount at 24+8k and its sell amount at 48+8k.
            const uint8_t* block = rsaport_block(opt, cell, g, h);
            for (int32_t k = 0; k < targets; ++k) {
                const double weight = get_double(block + 8 * static_cast<int64_t>(k));
                const double buy = get_double(block + 8 * (static_cast<int64_t>(targets) + k));
                const double sell = get_double(block + 8 * (2 * static_cast<int64_t>(targets) + k));
                row.cur_value = current;
                // The current weight is the cell's share of the book's total value. It is missing
                // when the run marked the weights undefined or when the current value is missing.
                row.cur_weight = weighable && !qor::is_missing(current) ? current / total : qor::missing();
                row.opt_weight = weight;
                row.opt_value = qor::is_missing(weight) ? qor::missing() : weight * total;
                // Buy and sell are shown only as a pair. If either one is missing, both amounts
                // and both percentages are written as missing.
                const bool both = !qor::is_missing(buy) && !qor::is_missing(sell);
                row.buy_amount = both ? buy : qor::missing();
                row.sell_amount = both ? sell : qor::missing();
                row.buy_percent = both ? percent_of(buy, current) : qor::missing();
                row.sell_percent = both ? percent_of(sell, current) : qor::missing();
                const int code = writer(con, resds);
                if (code > rc) rc = code;
            }
        }
    return rc;
}

// Writes the summary at most once per run. The flag is set before any row is written, so every
// later OPTSUM request returns 0 at once.
int rsaport6(RSKCON* con, RSKANLPROC* run, RSKROWWRITER writer, RSKRESDS* resds) {
    RSKOPTRUN* opt = rsaport_state(run);
    RSKSIMWORK* w = rsasim_work(run);
    if (opt == nullptr || w == nullptr) return 1;
    if (opt->summary_written || opt->res.info == nullptr) return 0;
    opt->summary_written = 1;
    const RSKOPTRES& res = opt->res;
    RSKRUNBLOCK* rb = con->run_block;
    RSKROWVALUES& row = rb->result_sets.row;
    const bool exposure = rb->current_exposure != 0;
    put_text(row.objective_name, sizeof row.objective_name, measure_name(opt->objective, exposure));
    put_text(row.constraint_name, sizeof row.constraint_name, measure_name(opt->constraint, exposure));
    row.ncells = res.n;
    const RSKSIMOUTV& variable = w->outv[opt->output_variable];
    int rc = 0;
    qor_wpd_object* frontier = nullptr;
    // When the frontier plot cannot be started, frontier stays null and the rows are still
    // written, without plot points.
    if (rsaport_graphs_wanted() && optplotd(con, opt, &frontier) != 0) frontier = nullptr;
    for (int32_t g = 0; g < res.groups; ++g) {
        set_output_ids(con, w, g);
        std::memset(row.simulation_part, ' ', sizeof row.simulation_part);
        // The output variable's name is copied into the blank-filled field, at most 32 bytes of
        // it.
        std::memcpy(row.simulation_part, variable.name.name.text,
                    variable.name.name.length > 32 ? 32 : static_cast<size_t>(variable.name.name.length));
        std::memcpy(row.simulation_part_label, variable.label, sizeof row.simulation_part_label);
        for (int32_t h = 0; h < res.horizons; ++h) {
            if (rsaport_info(opt, g, h)->missing) continue;
            const RSKOPTRESULT* result = rsaport_results(opt, g, h);
            // The context's report date points at the work area's horizon date, which is refreshed
            // for each horizon before its rows.
            w->horizon_date = rsasim_horizon_date(con, w, h);
            rb->result_sets.context.report_date = &w->horizon_date;
            row.date_ = w->horizon_date;
            row.simulation_time = h + 1;
            row.cur_objective = result->current_objective;
            row.cur_constraint = result->current_constraint;
            for (int32_t k = 0; k < result->target_count; ++k) {
                row.constraint_rhs = result->targets[k];
                row.opt_objective = result->objective[k];
                row.opt_constraint = result->constraint[k];
                const int code = writer(con, resds);
                if (code > rc) rc = code;
                if (frontier != nullptr)
                    optplot_point(frontier, w->horizon_date, result->objective[k], result->constraint[k]);
            }
        }
        // Each group's frontier is drawn after the points of all its horizons and targets have
        // been added.
        if (frontier != nullptr) optplotp(con, opt, frontier, static_cast<int32_t>(row.simulation_case));
    }
    if (frontier != nullptr) wpdfree(frontier);
    // The context is cleared so it no longer points into the work area after the summary.
    rb->result_sets.context.report_date = nullptr;
    return rc;
}
