// The output of a project run (rskrun5): the run's result data sets are defined in a fixed
// order, then every cell writes its summary row and each result writes its rows through the
// row writer rskput into the data sets its kind serves.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/analyses/shared/analysis_phases.h"
#include "engine/analyses/cashflow/cashflow_analysis.h"
#include "engine/analyses/shared/bucket_rows.h"
#include "engine/analyses/instrument_statistics/instrument_statistics.h"
#include "engine/output/aggregation.h"
#include "engine/output/output_object.h"
#include "engine/run/project_run_support.h"
#include "engine/run/run_finish.h"
#include "engine/tables/run_block.h"
#include "host/missing.h"

using namespace rskrun_support;

namespace {

// Result data set kinds in the order the output defines them, and in the order a cell writes
// into them after its summary.
constexpr int kDefineOrder[] = {3, 4, 97, 5, 6, 12, 7, 8, 9, 10, 21, 22, 23, 26, 27, 31, 32, 33};
constexpr int kWriteOrder[] = {5, 6, 12, 7, 8, 9, 10, 21, 22, 23, 26, 3, 32, 31};
bool one_of(int kind, std::initializer_list<int> kinds) {
    for (int k : kinds)
        if (k == kind) return true;
    return false;
}

void put_text(char* field, int width, const char* text, int length) {
    std::memset(field, ' ', static_cast<size_t>(width));
    if (text != nullptr && length > 0) std::memcpy(field, text, static_cast<size_t>(length < width ? length : width));
}

// The market vector the analyses' writers read is the base state again.
void restore_market(RSKRUNBLOCK* run) {
    if (run->market_vectors[0] != nullptr && run->market_vectors[2] != nullptr && run->vector_size > 0)
        std::memcpy(run->market_vectors[0], run->market_vectors[2], static_cast<size_t>(run->vector_size));
}

// Whether the run asks for a result data set kind. COMBINE follows its option, the algebraic gaps
// need both their request and the A/L roll-up, the optimisation view follows its summary, and
// every run that reaches its output writes its summary.
bool wanted(const RSKRUNBLOCK* run, int kind) {
    const RSKRUNRESULTS& r = run->result_sets;
    switch (kind) {
    case RSKRES_COMBINE: return r.descriptors[kind].requested != 0 || (run->run_options != nullptr && run->run_options->combined);
    case RSKRES_SUMMARY: return true;
    case RSKRES_ALGAPS: return r.descriptors[kind].requested != 0 && run->aggregation.cashflow_by_al != 0;
    case RSKRES_OPTRESLT: return r.descriptors[RSKRES_OPTSUM].requested != 0;
    default: return r.descriptors[kind].requested != 0;
    }
}

// The data set kinds a result of this analysis kind writes; -1 for a kind no dispatcher knows.
int serves(int analysis_kind, int dataset_kind) {
    switch (analysis_kind) {
    case 1: case 14: return 0;
    case 2: return one_of(dataset_kind, {3, 4, 5, 6});
    case 3: return one_of(dataset_kind, {3, 7});
    case 4: return one_of(dataset_kind, {3, 8});
    case 5: return one_of(dataset_kind, {3, 9});
    case 6: case 7: case 8: case 9: case 15: return one_of(dataset_kind, {3, 21, 4, 22, 23, 26});
    case 10: return one_of(dataset_kind, {3, 4, 10});
    case 12: return one_of(dataset_kind, {3, 4});
    case 13: return 1;
    case 17: return one_of(dataset_kind, {4, 26, 32, 31});
    default: return -1;
    }
}

// The summary row of one cell: its counts, sums and value statistics. A cell whose every
// position is without value had its sums made missing when it finished (unvalued_cells.h).
void summary_row(RSKROWVALUES& row, const RSKCELLHEAD* cell) {
    row.ninst = cell->positions;
    row.nmissing = cell->missing;
    row.mtm = cell->value_sum;
    row.exposure = cell->exposure_sum;
    row.exp_no_net = cell->positive_exposure;
    row.collateral_value = cell->subtracted_exposure;
    row.positive_mtm = cell->nonnegative_sum;
    row.negative_mtm = cell->negative_sum;
    row.inst_n = cell->positions - cell->missing;
    row.inst_mean = cell->statistics_sum;
    row.inst_std = cell->squares_sum;
    row.inst_max = cell->maximum;
    row.inst_min = cell->minimum;
}

// Before (pass 1) and after (pass 2) each page of the walk, every open database opens or closes
// the table of that page. A database whose table cannot be opened takes no rows of that page;
// the data sets go on.
int mddb_mark(RSKCON* con, int pass) {
    RSKRUNRESULTS& r = con->run_block->result_sets;
    auto mark = pass == 1 ? r.mddb.page_open : r.mddb.page_close;
    for (int kind = 1; kind <= kRskResKindMax; ++kind) {
        RSKRESDS& resds = r.descriptors[kind];
        if (!resds.open || !resds.database || resds.database_handle == nullptr || mark == nullptr) continue;
        const int code = mark(con, &resds);
        if (pass == 1) resds.database_active = code == 0 ? 1 : 0;
    }
    return 0;
}

}  // namespace

// The class columns of the result data sets read the aggregation's key: the cell being written,
// or, for the rows of one position, that position's class values (rsk_load_position_classes).
int rsk_bind_class_columns(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKAGGCTL* control = run->aggregation.control;
    RSKRUNRESULTS& r = run->result_sets;
    if (control == nullptr || control->count == 0 || r.class_vars != nullptr) return 0;
    auto* vars = static_cast<RSKCLASSVAR*>(
        run_alloc(con, sizeof(RSKCLASSVAR) * static_cast<size_t>(control->count), "class variable columns", RSKMEM_RESULTS));
    if (vars == nullptr) return 1;
    for (int i = 0; i < control->count; ++i) {
        vars[i].variable = control->variables[i]->variable;
        vars[i].value = control->variables[i]->key_slot;
        vars[i].length = control->variables[i]->length;
    }
    r.class_vars = vars;
    r.class_var_count = control->count;
    r.has_crossing = 1;
    return 0;
}

void rsk_load_position_classes(RSKCON* con) {
    const RSKAGGCTL* control = con->run_block->aggregation.control;
    if (control == nullptr) return;
    for (int i = 0; i < control->count; ++i) {
        const RSKCCVAR* e = control->variables[i];
        if (e->value_source != nullptr) std::memcpy(e->key_slot, e->value_source, static_cast<size_t>(e->length));
    }
}

namespace {

// The output phases of a result that writes into this result set: null where it writes nothing
// there (*rc 0) or where its kind has no output phases (*rc 1).
const RSKPHASES* output_phases_for(const RSKANLPROC* result, const RSKRESDS* resds, int* rc) {
    *rc = 0;
    const int kind = kind_of(result);
    const int served = serves(kind, resds->kind);
    if (served == 0) return nullptr;
    const RSKPHASES* phases = rsa_phases(kind, RSKDISP_OUTPUT);
    if (phases == nullptr || served < 0) {
        if (phases != nullptr) xebug("rskrun5: output_analysis: unknown type %i.", kind);
        *rc = 1;
        return nullptr;
    }
    return phases->output != nullptr ? phases : nullptr;
}

}  // namespace

int mddb_mark1(RSKCON* con) { return mddb_mark(con, 1); }
int mddb_mark2(RSKCON* con) { return mddb_mark(con, 2); }

int output_analysis(RSKCON* con, RSKANLPROC* result, void* record, RSKRESDS* resds) {
    RSKRUNBLOCK* run = con->run_block;
    RSKRUNRESULTS& r = run->result_sets;
    const int kind = kind_of(result);
    int phases_rc = 0;
    const RSKPHASES* phases = output_phases_for(result, resds, &phases_rc);
    if (phases == nullptr) return phases_rc;
    restore_market(run);
    std::memcpy(&r.row, &r.row_template, sizeof r.row);
    // The writers measure their results against the cell's statistics in the row.
    summary_row(r.row, static_cast<const RSKCELLHEAD*>(record));
    const RSKOBJNAME* name = result->analysis != nullptr ? &result->analysis->name : nullptr;
    put_text(r.row.analysis_name, 32, name ? name->name.text : nullptr, name ? name->name.length : 0);
    r.context.analysis = result;
    r.context.analysis_number = result->ordinal;
    // The row-block counter runs over the whole writing pass (rskrun5 sets it to 0): a
    // sensitivity's InstID carries the block's number in the run, not in its cell.
    // The EvalDate of the rows of a sensitivity, P/L curve, P/L surface or scenario (and of a
    // cash flow that shifts the market as they do) is the date its states were priced at: its
    // EVALDATE when given, else the base date.
    const double saved_date = r.context.valuation_date;
    const RSKANALYSIS* analysis = result->analysis;
    if (analysis != nullptr && kind >= 2 && kind <= 5 && !qor::is_missing(analysis->evaluation_date))
        r.context.valuation_date = analysis->evaluation_date;
    if (analysis != nullptr && kind == 13 && tool_of(result) >= 1 && tool_of(result) <= 3)
        r.context.valuation_date = rsa_cashflow_state_date(analysis, run->base_date);
    run->phases.current_result = result;
    // The result's rows carry its number and name; the cell's summary row after them does not.
    const int32_t result_number = resds->result_number;
    resds->result_number = result->ordinal;
    const int rc = phases->output(con, result, static_cast<uint8_t*>(record) + result->cell_offset, &rskput, resds);
    resds->result_number = result_number;
    r.context.valuation_date = saved_date;
    run->phases.current_result = nullptr;
    r.context.analysis = nullptr;
    r.context.analysis_number = 0;
    return rc;
}

namespace {

// Whether a result's summary fields are a simulation's: the simulation kinds, and a cash-flow
// analysis that borrows one.
bool simulates(const RSKANLPROC* result) {
    const int kind = kind_of(result);
    if (one_of(kind, {6, 7, 8, 9, 15})) return true;
    return kind == 13 && tool_of(result) >= 4 && tool_of(result) <= 7;
}

// The analyses put their fields into the cell's summary row; none writes a row there.
int no_summary_row(RSKCON*, RSKRESDS*) { return 0; }

// One result's fields of the cell's summary row, put by its output phase for SUMMARY into the
// row the engine writes after all of them.
int put_summary_fields(RSKCON* con, RSKANLPROC* result, void* record, RSKRESDS* resds) {
    RSKRUNBLOCK* run = con->run_block;
    RSKRUNRESULTS& r = run->result_sets;
    int phases_rc = 0;
    const RSKPHASES* phases = output_phases_for(result, resds, &phases_rc);
    if (phases == nullptr) return phases_rc;
    r.context.analysis = result;
    r.context.analysis_number = result->ordinal;
    // The fields go into a row that is no row block of the result's own data sets: the run's
    // row-block count (a sensitivity's InstID) is left as the result's own rows left it.
    const int32_t row_blocks = r.context.row_counter;
    r.context.row_counter = 0;
    run->phases.current_result = result;
    const int rc = phases->output(con, result, static_cast<uint8_t*>(record) + result->cell_offset, &no_summary_row, resds);
    r.context.row_counter = row_blocks;
    run->phases.current_result = nullptr;
    r.context.analysis = nullptr;
    r.context.analysis_number = 0;
    return rc;
}

}  // namespace

int output_datafile(RSKCON* con, void* record, RSKRESDS* resds) {
    int rc = 0;
    for (RSKANLPROC* result = con->run_block->analyses_head; result != nullptr; result = result->next) {
        if (result->failed) continue;
        const int code = output_analysis(con, result, record, resds);
        if (code == 0) continue;
        disable_analysis(result);
        if (code > rc) rc = code;
    }
    return rc;
}

int output_results(RSKCON* con, void* record) {
    RSKRUNBLOCK* run = con->run_block;
    RSKRUNRESULTS& r = run->result_sets;
    // The instrument statistics of the cell become the values of their summary columns.
    if (r.inst_stat_count > 0) rsasta5(con, record);
    run->phases.current_cell = static_cast<uint8_t*>(record);
    int rc = 0;
    RSKRESDS* summary = &r.descriptors[RSKRES_SUMMARY];
    if (summary->open) {
        restore_market(run);
        if (run->row1 != nullptr)
            for (int32_t i = 0; i < run->row_doubles; ++i) run->row1[i] = qor::missing();
        // One row per cell: its counts and sums, and the fields the analyses put into it (a
        // simulation's or delta-normal value at risk, position equivalents, a sensitivity's deltas
        // in the risk-factor columns). No analysis writes a summary row of its own, so MtM summed
        // over the cells of one level is the book's. Where two analyses fill one column, the
        // first in the project's list stands, and a simulation's value at risk stands over a
        // delta-normal one: the analyses put their fields in reverse order, the simulations last,
        // so that the row does not depend on where a simulation stands in the list.
        std::memcpy(&r.row, &r.row_template, sizeof r.row);
        summary_row(r.row, static_cast<const RSKCELLHEAD*>(record));
        std::vector<RSKANLPROC*> results;
        for (RSKANLPROC* result = run->analyses_head; result != nullptr; result = result->next)
            if (!result->failed) results.push_back(result);
        for (const bool simulations : {false, true}) {
            for (auto it = results.rbegin(); it != results.rend(); ++it) {
                if (simulates(*it) != simulations || (*it)->failed) continue;
                const int code = put_summary_fields(con, *it, record, summary);
                if (code == 0) continue;
                disable_analysis(*it);
                if (code > rc) rc = code;
            }
        }
        put_text(r.row.analysis_name, 32, "Analysis Summary", 16);
        r.context.analysis = nullptr;
        r.context.analysis_number = 0;
        const int code = rskput(con, summary);
        if (code > rc) rc = code;
    }
    for (int kind : kWriteOrder) {
        RSKRESDS* resds = &r.descriptors[kind];
        if (!resds->open) continue;
        const int code = output_datafile(con, record, resds);
        if (code > rc) rc = code;
    }
    // Last, the cell's bucket amounts as the simple gap rows.
    RSKRESDS* gaps = &r.descriptors[RSKRES_ALGAPS];
    if (gaps->open) {
        const int code = output_simplegap(con, record, gaps);
        if (code > rc) rc = code;
    }
    return rc;
}

int open_analysis_output(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKRUNRESULTS& r = run->result_sets;
    run->phases.current_cell = rsk_portfolio_record(run);
    r.context.base_date = run->base_date;
    r.context.valuation_date = run->valuation_date;
    if (run->parms != nullptr) {
        r.context.analysis_part = run->parms->analysis_part;
        r.context.analysis_parts = run->parms->analysis_parts;
    }
    if (rsk_bind_class_columns(con) != 0) return 1;
    int rc = 0;
    for (int kind : kDefineOrder) {
        if (run->abort) break;
        if (!wanted(run, kind)) continue;
        const int code = rskputd(con, nullptr, run->outputs[RSKOUT_MAIN], kind);
        if (code > rc) rc = code;
    }
    return rc;
}

int rskrun5(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr) return 1;
    int rc = open_analysis_output(con);
    if (run->abort) return rc > 0 ? rc : 1;
    // The writers count their row blocks from here to the run's last cell.
    run->result_sets.context.row_counter = 0;
    int code;
    if (run->aggregation.control != nullptr) {
        code = rskgrp1(con, run->aggregation.control, &output_results, &mddb_mark1, &mddb_mark2, 1);
    } else {
        uint8_t* portfolio = rsk_portfolio_record(run);
        code = portfolio != nullptr ? output_results(con, portfolio) : 1;
    }
    return code > rc ? code : rc;
}
