// Cash-flow analysis output: the partial-duration rows of PARTIALDUR and COMBINE and their level
// pass, the simple gap rows per cell, and the sort step of the asset/liability gap data set.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/analyses/cashflow/cashflow_analysis.h"
#include "engine/analyses/shared/bucket_rows.h"
#include "engine/analyses/shared/factor_rows.h"
#include "engine/analyses/shared/generated_code.h"
#include "engine/analyses/sensitivity/sensitivity_shifts.h"
#include "engine/model/variables/variables.h"
#include "engine/output/aggregation.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/output_records.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr size_t kCodeBytes = 2048;

// A null run gives a null work area, which makes each output routine below return 1.
const RSKCFLWORK* work_of(const RSKANLPROC* run) {
    return run != nullptr ? static_cast<const RSKCFLWORK*>(run->work) : nullptr;
}

// The cell offset of element `element` (from 0) of `variable` among the run's output variables;
// -1 when it has none.
int32_t element_offset(const RSKOUTVARTABLE* table, const RSKVARIABLE* variable, int32_t element) {
    // Returns the first entry in table order whose variable matches and whose byte offset within
    // the variable is `element` times 8, the elements being doubles; for example element 3 matches
    // an element_offset of 24.
    if (table == nullptr || variable == nullptr) return -1;
    for (const RSKOUTVAR* e = table->first; e != nullptr; e = e->next_in_order)
        if (e->variable == variable && e->element_offset == element * 8) return e->cell_offset;
    return -1;
}

// Copies the 8 bytes at the byte offset, so the cell needs no alignment at that offset.
double cell_double(const void* cell, int32_t offset) {
    double value;
    std::memcpy(&value, static_cast<const unsigned char*>(cell) + offset, sizeof value);
    return value;
}

// Drops trailing blanks and NULs from a fixed-length field; for example "WORK" padded to 8 gives
// 4, and an all-blank field gives 0.
int trimmed(const char* text, int length) {
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    return length;
}

}  // namespace

// Writes one PARTIALDUR row per factor, each carrying the cell's base value and that factor's
// duration and convexity; the row counter grows once per cell, not once per row.
int output_compdur(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    const RSKCFLWORK* w = work_of(run);
    RSKRUNRESULTS* r = rskres_run(con);
    if (w == nullptr || r == nullptr || area == nullptr) return 1;
    RSKROWVALUES& row = r->row;
    ++r->context.row_counter;
    // The figures are formed in a local copy, so the area keeps its sums for any later roll-up or
    // pass.
    std::vector<double> cell(static_cast<size_t>(rsacfl_cell_doubles(w->n)));
    rsacfl_cell_durations(run, area, cell.data());
    // The rows' EvalDate is the date the shifted states were valued at.
    const double saved_date = r->context.valuation_date;
    // The context date is changed only while these rows are written and is put back after the
    // loop, so later output keeps the run's own valuation date.
    if (run->analysis != nullptr)
        r->context.valuation_date = rsa_cashflow_state_date(run->analysis, r->context.base_date);
    int rc = 0;
    for (int32_t i = 0; i < w->n; ++i) {
        rsa_put_factor(row.name, row.label, w->factors[i]);
        rsa_put_word(row.type, sizeof row.type, "CONVEXITY");
        row.value = cell[0];
        row.dur = cell[static_cast<size_t>(rsacfl_duration_slot(i))];
        row.conv = cell[static_cast<size_t>(rsacfl_convexity_slot(i))];
        rc = rsa_write_row(con, writer, resds, rc);
    }
    r->context.valuation_date = saved_date;
    return rc;
}

// COMBINE rows take the same per-|base| figures as PARTIALDUR, paired as duration and convexity
// per factor.
int output_compdur2(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    const RSKCFLWORK* w = work_of(run);
    RSKRUNRESULTS* r = rskres_run(con);
    if (w == nullptr || r == nullptr || area == nullptr) return 1;
    ++r->context.row_counter;
    std::vector<double> cell(static_cast<size_t>(rsacfl_cell_doubles(w->n)));
    rsacfl_cell_durations(run, area, cell.data());
    return rsa_combine_pairs(con, writer, resds, w->factors, w->n, cell.data(), "DURATION", "CONVEXITY");
}

// Chooses the level pass by data set kind: COMBINE and PARTIALDUR have their own, a null data set
// counts as kind 0, and any other kind writes nothing and returns 0.
int output_compdur3(RSKCON* con, RSKANLPROC* run, RSKROWWRITER writer, RSKRESDS* resds) {
    const RSKCFLWORK* w = work_of(run);
    if (w == nullptr) return 1;
    const int kind = resds != nullptr ? resds->kind : 0;
    if (kind == RSKRES_COMBINE) return rsa_combine_levels(con, writer, resds, w->factors, w->n, "DURATION", "CONVEXITY");
    if (kind != RSKRES_PARTIALDUR) return 0;
    const char* const types[] = {"DURATION", "CONVEXITY"};
    return rsa_type_levels(con, writer, resds, types, 2, w->factors, w->n);
}

// Checks every bucket's place before any row is written, so an inconsistent table writes no rows
// at all.
int output_simplegap(RSKCON* con, void* cell, RSKRESDS* resds) {
    if (con == nullptr || con->run_block == nullptr || cell == nullptr) return 1;
    RSKRUNBLOCK* run = con->run_block;
    const RSKOUTVARTABLE* table = run->output_variables;
    if (table == nullptr || table->first == nullptr) {
        xebug("No bucket variables found for simple gap data");
        return 1;
    }
    const int32_t mode = run->cashflow_analyses.bucket_mode;
    // The ALL mode sets both flags, so its rows carry the simple and the cumulative amount.
    const bool simple = mode == RSKCFL_BUCKET_SIMPLE || mode == RSKCFL_BUCKET_ALL;
    const bool cumulative = mode == RSKCFL_BUCKET_CUMULATIVE || mode == RSKCFL_BUCKET_ALL;
    const RSKSYSVARS* sys = con->system_variables;
    const RSKVARIABLE* simple_variable = sys != nullptr ? sys->cf_bucket : nullptr;
    const RSKVARIABLE* cumulative_variable = sys != nullptr ? sys->cum_bucket : nullptr;
    const int32_t buckets = run->cut_count;
    // Every bucket the mode needs must have its place in the cell.
    for (int32_t b = 0; b < buckets; ++b) {
        // A mode that is neither simple nor cumulative is refused here, but only when there is at
        // least one bucket; with no cut points the routine writes nothing and returns 0.
        if ((simple && element_offset(table, simple_variable, b) < 0) ||
            (cumulative && element_offset(table, cumulative_variable, b) < 0) || (!simple && !cumulative)) {
            xebug("Inconsistent bucket variables are found.");
            return 1;
        }
    }
    RSKRUNRESULTS* r = rskres_run(con);
    if (r == nullptr) return 1;
    RSKROWVALUES& row = r->row;
    int rc = 0;
    for (int32_t b = 0; b < buckets; ++b) {
        row.bucket_date = run->cut_points[b];
        // A column the mode does not ask for is set to missing, not left from the previous row.
        row.bucket_amt = simple ? cell_double(cell, element_offset(table, simple_variable, b)) : qor::missing();
        row.cum_bucket_amt =
            cumulative ? cell_double(cell, element_offset(table, cumulative_variable, b)) : qor::missing();
        // The result is the largest code any rskput returned, so one failed row does not stop the
        // rest.
        rc = std::max(rc, rskput(con, resds));
    }
    return rc;
}

// Submits the code prologue, a sort of ALGAPS by the class variables, then a data step that
// rewrites an altype of '+' as 'ALGap'; the result is the largest submit code.
int process_algaps(RSKCON* con) {
    if (con == nullptr || con->run_block == nullptr) return 1;
    RSKRUNBLOCK* run = con->run_block;
    // The libref is a fixed 8-character field, taken from the output object when there is one,
    // else from the aggregation settings.
    const char* library = run->output_object != nullptr ? run->output_object->libref : run->aggregation.output_libref;
    const int library_length = trimmed(library, 8);
    if (library_length == 0) {
        xebug("process_algaps: the run has no output library.");
        return 1;
    }

    // The by list grows as "by A B C"; the check keeps room for the blank, the name and the
    // terminating NUL within the 2048 bytes.
    char by[kCodeBytes] = "by";
    size_t used = 2;
    for (const RSKCCVAR* v = run->aggregation.first_variable; v != nullptr; v = v->next) {
        if (v->variable == nullptr) continue;
        const RSKNAMEREC& name = v->variable->name.name;
        const int length = trimmed(name.text, name.length);
        if (used + 1 + static_cast<size_t>(length) >= sizeof by) {
            xebug("process_algaps: the class variables do not fit the sort statement.");
            return 1;
        }
        by[used++] = ' ';
        std::memcpy(by + used, name.text, static_cast<size_t>(length));
        used += static_cast<size_t>(length);
        by[used] = '\0';
    }

    char line[kCodeBytes];
    // A sort statement cut short would sort by fewer variables than the classes: refuse it.
    const int written = std::snprintf(line, sizeof line, "proc sort data=%.*s.algaps; %s; run;", library_length,
                                      library, by);
    if (written < 0 || static_cast<size_t>(written) >= sizeof line) {
        xebug("process_algaps: the class variables do not fit the sort statement.");
        return 1;
    }
    int rc = rsa_submit_line(con, kRsaCodePrologue, 0);
    rc = std::max(rc, rsa_submit_line(con, line, 0));
    // This line holds only the trimmed libref twice plus fixed text, at most 16 library
    // characters, so it stays well within the buffer and its length is not checked.
    std::snprintf(line, sizeof line, "data %.*s.algaps; set %.*s.algaps;", library_length, library, library_length,
                  library);
    rc = std::max(rc, rsa_submit_line(con, line, 0));
    rc = std::max(rc, rsa_submit_line(con, "if altype ='+' then altype ='ALGap'; run;", 1));
    return rc;
}
