// Scenario analysis, rows: one row per output variable of a cell, its sums, the base value it is
// measured against and the percentages, through the row writer the run hands over.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/analyses/scenario/shifted_states.h"
#include "engine/analyses/shared/bucket_rows.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"

namespace {

void put_text(char* field, size_t capacity, const char* text, size_t length) {
    std::memset(field, ' ', capacity);
    std::memcpy(field, text, std::min(capacity, length));
}

double times_hundredth(double pct) { return qor::is_missing(pct) ? pct : pct * 0.01; }

void put_variable_label(RSKROWVALUES* row, const RSKSCNOUTV& entry, const RSKVARIABLE* v) {
    put_text(row->simulation_part, sizeof row->simulation_part, entry.name, static_cast<size_t>(entry.name_length));
    const RSKPROPS* props = v != nullptr ? &v->properties : nullptr;
    if (props != nullptr && props->description != nullptr && props->description_length > 0)
        put_text(row->simulation_part_label, sizeof row->simulation_part_label, props->description,
                 static_cast<size_t>(props->description_length));
    else
        put_text(row->simulation_part_label, sizeof row->simulation_part_label, entry.name,
                 static_cast<size_t>(entry.name_length));
}

// The bucket dates of a cash-flow analysis' rows: the entries of the run's bucket variables take
// them in order, the first such entry date 0, and start again at date 0 once every date is used.
struct BucketDates {
    std::vector<double> dates;
    size_t next = 0;
};

// The bucket date table of a cash-flow analysis that borrows the scenario (empty otherwise): seen
// from the date its states were valued at.
BucketDates bucket_dates(RSKCON* con, const RSKANLPROC* run) {
    BucketDates table;
    const RSKANALYSIS* analysis = run->analysis;
    const int32_t n = rsa_bucket_count(con);
    if (analysis == nullptr || analysis->kind != RSKANL_CASHFLOW || n < 1) return table;
    const double date = rsa_cashflow_state_date(analysis, con->run_block->base_date);
    table.dates.resize(static_cast<size_t>(n));
    rsa_bucket_dates(con, date, table.dates.data());
    return table;
}

double next_bucket_date(RSKCON* con, BucketDates* table, const RSKSCNOUTV& entry) {
    if (table->dates.empty() || !rsa_is_bucket_variable(con, entry.variable)) return qor::missing();
    if (table->next >= table->dates.size()) table->next = 0;
    return table->dates[table->next++];
}

// The base value a row measures against: the cell's value for P/L, its exposure for the exposure,
// else the output variable's base-case value in the cell.
double row_base(RSKCON* con, const RSKANLPROC* run, const void* area, const RSKSCNOUTV& entry,
                const RSKROWVALUES& row) {
    if (entry.role == RSKSCNROLE_PL) return row.mtm;
    if (entry.role == RSKSCNROLE_EXPOSURE) return row.exposure;
    return rsa_cell_output_base(con, run, area, entry.variable, entry.column);
}

}  // namespace

int rsascn5(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    auto* work = static_cast<RSKSCNWORK*>(run->work);
    if (work == nullptr || area == nullptr || writer == nullptr) return 1;
    RSKRUNRESULTS& results = con->run_block->result_sets;
    RSKROWVALUES& row = results.row;
    ++results.context.row_counter;
    BucketDates buckets = bucket_dates(con, run);
    int rc = 0;
    for (int32_t i = 0; i < work->count; ++i) {
        const RSKSCNOUTV& entry = work->entries[i];
        if (entry.hidden) continue;   // kept for OUTV_ELEM alone
        const RSKSCNVAL r = rsk_scnval_load(area, entry.offset);
        put_variable_label(&row, entry, entry.variable);
        row.pl = r.pl;
        row.positive_pl = r.gain;
        row.negative_pl = r.loss;
        row.value = r.value;
        row.positive_value = r.positive_value;
        row.negative_value = r.negative_value;
        row.buckdate = next_bucket_date(con, &buckets, entry);
        const double base = row_base(con, run, area, entry, row);
        row.pl_pct = percent(r.pl, base);
        row.pos_pl_pct = percent(r.gain, base);
        row.neg_pl_pct = percent(r.loss, base);
        row.return_ = times_hundredth(row.pl_pct);
        row.base_case_value = base;
        const int w = writer(con, resds);
        if (w > rc) rc = w;
    }
    return rc;
}
