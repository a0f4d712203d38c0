// The bucket dates, the bucket and cash-flow outputs and the cells' base-case output values that
// the rows of a scenario or simulation read when a cash-flow analysis borrows it.
#include "engine/analyses/shared/bucket_rows.h"
#include "engine/analyses/shared/analysis_interval.h"

#include <cmath>
#include <cstring>

#include "common/intervals/interval_arith.h"
#include "common/intervals/interval_spec.h"
#include "engine/builtins/cashflow_evaluation_parts.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/position_loop_records.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"

int32_t rsa_bucket_count(const RSKCON* con) {
    const RSKRUNBLOCK* run = con != nullptr ? con->run_block : nullptr;
    // Buckets count only when the run has cut points and a nonzero cashflow_mode; anything else
    // gives 0, which every helper here treats as no buckets.
    if (run == nullptr || run->cut_points == nullptr || run->cut_count < 1 || run->cashflow_mode == 0) return 0;
    return run->cut_count;
}

int32_t rsa_bucket_dates(const RSKCON* con, double date, double* out) {
    const int32_t n = rsa_bucket_count(con);
    const RSKRUNBLOCK* run = n > 0 ? con->run_block : nullptr;
    if (run == nullptr) return 0;
    // Without an interval list, or with a missing date, the fixed cut points are copied unchanged;
    // out must have room for n doubles.
    if (run->interval_list == nullptr || qor::is_missing(date)) {
        std::memcpy(out, run->cut_points, sizeof(double) * static_cast<size_t>(n));
        return n;
    }
    // Otherwise each bucket date is worked out from `date` through the run's interval list.
    rskcf_moved_cut_points(run->interval_list, n, date, out);
    return n;
}

double rsa_cashflow_state_date(const RSKANALYSIS* analysis, double base) {
    // An evaluation date above 0 is used as it is; 0 or a negative value falls through to the
    // MOREDATE rule.
    if (!qor::is_missing(analysis->evaluation_date) && analysis->evaluation_date > 0) return analysis->evaluation_date;
    const double more = analysis->more_dates;
    if (qor::is_missing(more) || qor::is_missing(base)) return base;
    const interval_spec spec = rsa_run_interval(analysis);
    // Intervals other than second-based ones advance the day number directly by `more` intervals.
    if (spec.kind != INTERVAL_KIND_SECONDS) return zintnx2(&spec, base, more);
    // Second-based intervals work on a time in seconds: days times 86400, scaled up by a relative
    // 1e-15 before flooring so a day number stored slightly low does not lose a second; base 1.5
    // gives 129600.
    const double seconds = std::floor(base * 1.000000000000001 * 86400.0);
    const double moved = zintnx2(&spec, seconds, more);
    // A missing result is passed through undivided; any other result is turned back from seconds
    // into days.
    return qor::is_missing(moved) ? moved : moved / 86400.0;
}

bool rsa_is_bucket_variable(const RSKCON* con, const RSKVARIABLE* variable) {
    if (variable == nullptr || rsa_bucket_count(con) == 0) return false;
    const RSKROWVARIABLES& rv = con->run_block->row_variables;
    // Only the two mode variables of the run's row variables count, and only when the run has
    // buckets.
    return variable == rv.mode_variables[0] || variable == rv.mode_variables[1];
}

bool rsa_is_cashflow_output(const RSKCON* con, const RSKVARIABLE* variable) {
    if (variable == nullptr || con == nullptr || con->run_block == nullptr) return false;
    const RSKRUNBLOCK::RSKCFLRUN& marks = con->run_block->cashflow_analyses;
    // A linear scan of the variables that the run's cash-flow analyses marked; an empty list gives
    // false.
    for (int32_t i = 0; i < marks.marked_count; ++i)
        if (marks.marked[i] == variable) return true;
    return false;
}

double rsa_cell_output_base(const RSKCON* con, const RSKANLPROC* run, const void* area, const RSKVARIABLE* variable,
                            int32_t element) {
    const RSKOUTVARTABLE* table = con != nullptr && con->run_block != nullptr ? con->run_block->output_variables : nullptr;
    if (table == nullptr || run == nullptr || area == nullptr || variable == nullptr ||
        run->cell_offset < static_cast<int32_t>(sizeof(RSKCELLHEAD)))
        return qor::missing();
    const uint8_t* cell = static_cast<const uint8_t*>(area) - run->cell_offset;
    for (const RSKOUTVAR* e = table->first; e != nullptr; e = e->next_in_order) {
        // Entries are matched by variable and by the element's byte offset, 8 bytes per double, so
        // element 2 is offset 16; entries with a negative cell offset are skipped.
        if (e->variable != variable || e->element_offset != element * 8 || e->cell_offset < 0) continue;
        double value;
        // The double is copied out, so its alignment inside the cell does not matter.
        std::memcpy(&value, cell + e->cell_offset, sizeof value);
        return value;
    }
    return qor::missing();
}
