// Delivering one valued position of the position loop: to its cell of the cross-classification
// (or the run's single cell), where the cell statistics, the aggregated output variables and the
// per-position phase of every analysis take it, and to the instrument-values rows.
#include <cstring>
#include <vector>

#include "engine/analyses/shared/analysis_phases.h"
#include "engine/analyses/instrument_statistics/instrument_statistics.h"
#include "engine/model/categories/categories.h"
#include "engine/model/names/name_records.h"
#include "engine/model/types/instrument_types.h"
#include "engine/model/variables/variables.h"
#include "engine/output/aggregation.h"
#include "engine/output/result_datasets.h"
#include "engine/output/rskgds.h"
#include "engine/run/position_loop.h"
#include "engine/run/pricing.h"
#include "engine/run/project_run.h"
#include "engine/run/project_run_support.h"
#include "engine/run/run_dependencies.h"
#include "engine/run/run_finish.h"
#include "engine/run/unvalued_states.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

using namespace rskrun_support;
using qor::is_missing;

constexpr int32_t kClassReports = 10;      // 598/1165 (a type without a class value) messages of a run
constexpr int32_t kMissingReports = 50;    // 598/2733 (a position without a value) messages of a run

double* at(void* record, int32_t offset) { return reinterpret_cast<double*>(static_cast<uint8_t*>(record) + offset); }

// Whether every position of the type has a value of the class variable: the type's own
// variables, and the identification the reader sets for every position (InstID, InstType and
// InstSource), which no type lists among its variables.
bool type_has(const RSKCON* con, const RSKINSTTYPE* type, const RSKVARIABLE* v) {
    const RSKSYSVARS* sv = con->system_variables;
    if (sv != nullptr && (v == sv->inst_id || v == sv->inst_type || v == sv->inst_source)) return true;
    for (const RSKVARLINK* l = type->resolved_head; l != nullptr; l = l->next)
        if (l->variable == v) return true;
    return false;
}


// The instrument-variable columns of an INSTVALS row read each variable's storage, which keeps
// the value of the last position whose type carries it. For the row of a position whose type
// does not carry the variable, the storage is held missing (blank for a character variable)
// while the row is written, and its value put back afterwards.
class ForeignColumns {
public:
    ForeignColumns(RSKCON* con, const RSKINSTTYPE* type) {
        for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
            if (v->kind != RSKVKIND_INSTRUMENT || (v->use_mask & 1u) == 0 || v->value == nullptr || carried(type, v))
                continue;
            const bool array = v->data_type == RSKDTYPE_ARRAY;
            const size_t bytes = v->storage_size > 0   ? static_cast<size_t>(v->storage_size)
                                 : array               ? 8 * (static_cast<size_t>(v->element_count) + 1)
                                 : v->value_class == 2 ? static_cast<size_t>(v->length > 0 ? v->length : 1)
                                                       : 8;
            auto* slot = static_cast<uint8_t*>(v->value);
            kept_.push_back(Kept{slot, std::vector<uint8_t>(slot, slot + bytes)});
            if (v->value_class == 2 && !array) {
                std::memset(slot, ' ', bytes);
            } else {
                const double none = qor::missing();
                for (size_t at = 0; at + 8 <= bytes; at += 8) std::memcpy(slot + at, &none, 8);
            }
        }
    }
    ~ForeignColumns() {
        for (const Kept& k : kept_) std::memcpy(k.slot, k.bytes.data(), k.bytes.size());
    }
    ForeignColumns(const ForeignColumns&) = delete;
    ForeignColumns& operator=(const ForeignColumns&) = delete;

private:
    struct Kept {
        uint8_t* slot;
        std::vector<uint8_t> bytes;
    };
    static bool carried(const RSKINSTTYPE* type, const RSKVARIABLE* v) {
        for (int32_t i = 0; i < type->run.field_count; ++i)
            if (type->run.fields[i].variable == v) return true;
        return false;
    }
    std::vector<Kept> kept_;
};

struct CellFeed {
    RSKINSTTYPE* type;
};

int feed_cell(RSKCON* con, void* argument, void* user_data) {
    return perform_analysis(con, static_cast<CellFeed*>(argument)->type, user_data);
}

// The rows that describe the current position as a whole: its INSTVALS row and, when the run
// writes all prices, its ALLPRICE_P row (the instrument that ALLPRICE_V's rows of it join). A
// run that reads the prices back writes the INSTVALS row from the base value it read, as the
// run that priced it did; its ALLPRICE_P rows are the earlier run's. A mitigant, which no
// analysis sees, has its ALLPRICE_P row alone (`prices_only`).
int write_rows(RSKCON* con, RSKINSTTYPE* type, bool prices_only) {
    RSKRUNBLOCK* run = con->run_block;
    RSKRUNRESULTS* results = rskres_run(con);
    if (results == nullptr || (run->pricing.not_written && !prices_only)) return 0;
    RSKRESDS* instvals = &results->descriptors[RSKRES_INSTVALS];
    RSKRESDS* prices = &results->descriptors[RSKRES_ALLPRICE_P];
    const bool write_instvals = instvals->open && !instvals->suppress && !prices_only;
    const bool write_prices = prices->open && !prices->suppress && !run->loop.reading_prices;
    if (!write_instvals && !write_prices) return 0;
    RSKINSTRUN& v = run->valuation;
    // The position values and currency that rsktrax took stay; the values are this pricing's.
    v.value = run->pricing.base_value[1];
    v.exposure = run->pricing.base_second[1];
    v.returned_value = v.further_value = qor::missing();
    name_position(con, type);
    results->context.base_date = run->base_date;
    results->context.valuation_date = run->base_date;
    rskex_load_row_outputs(con, run->row0);
    rsk_load_position_classes(con);
    int rc = 0;
    if (write_instvals) {
        const ForeignColumns foreign(con, type);
        rc = rskput(con, instvals);
    }
    if (rc == 0 && write_prices) rc = rskput(con, prices);
    return rc;
}

int write_position_rows(RSKCON* con, RSKINSTTYPE* type) { return write_rows(con, type, false); }

// The sum kind of an output variable placed at `offset` (0: plain).
int32_t sum_kind_at(const RSKLOOPRUN& loop, int32_t offset) {
    for (int32_t i = 0; i < loop.ppvar_count; ++i)
        if (loop.ppvars[i].offset == offset) return loop.ppvars[i].sum_kind;
    return 0;
}

// Whether the per-state cash-flow evaluation writes the variable into the pricing row: its
// base-case value is then the base row's, not the variable's own storage.
bool evaluated_in_row(const RSKRUNBLOCK* run, const RSKVARIABLE* v) {
    const RSKROWVARIABLES& rv = run->row_variables;
    if (v->run.row_address[0] == nullptr) return false;
    if (run->cashflow_sums && (v == rv.cashflow_sums[0] || v == rv.cashflow_sums[1])) return true;
    if (run->cashflow_derived && (v == rv.cashflow_derived[0] || v == rv.cashflow_derived[1])) return true;
    if (run->cashflow_vector && v == rv.cashflow_vector) return true;
    return run->cashflow_mode != 0 && (v == rv.mode_variables[0] || v == rv.mode_variables[1]);
}

// The aggregated output variables of the cell: value-weighted (kind 1), exposure-weighted
// (kind 2) or plain sums of a valued position's figures; a missing figure (or a missing exposure
// to weigh it by) makes the cell's missing.
void add_output_variables(RSKCON* con, void* cell, double value, double exposure) {
    RSKRUNBLOCK* run = con->run_block;
    if (run->output_variables == nullptr) return;
    for (const RSKOUTVAR* e = run->output_variables->first; e != nullptr; e = e->next_in_order) {
        if (e->cell_offset < 0 || e->variable == nullptr) continue;
        const void* source = evaluated_in_row(run, e->variable)            ? e->variable->run.row_address[0]
                             : e->variable->run.record_address != nullptr ? e->variable->run.record_address
                                                                          : e->variable->value;
        if (source == nullptr) continue;
        double x;
        std::memcpy(&x, static_cast<const uint8_t*>(source) + e->element_offset, sizeof x);
        double& sum = *at(cell, e->cell_offset);
        if (is_missing(sum)) continue;
        const int32_t kind = sum_kind_at(run->loop, e->cell_offset);
        if (kind == 1) x = x * value;
        else if (kind == 2) x = is_missing(exposure) ? exposure : x * exposure;
        sum = is_missing(x) ? qor::missing() : sum + x;
    }
}

// The identifier of the current position for the messages: its text without trailing blanks.
void position_identifier(RSKCON* con, int* length, const char** text) {
    const RSKVARIABLE* id = con->system_variables != nullptr ? con->system_variables->inst_id : nullptr;
    *length = 0;
    *text = "";
    if (id == nullptr || id->value == nullptr) return;
    *text = static_cast<const char*>(id->value);
    int n = id->length;
    while (n > 0 && ((*text)[n - 1] == ' ' || (*text)[n - 1] == 0)) --n;
    *length = n;
}

// The per-position phase of one enabled analysis record. 0, or the phase's code.
int analyse_position(RSKCON* con, RSKANLPROC* record, void* cell) {
    RSKRUNBLOCK* run = con->run_block;
    const RSKPHASES* phases = rsa_phases(kind_of(record), RSKDISP_POSITION);
    if (phases == nullptr) {
        record->failed = 1;
        return 0;
    }
    if (phases->no_states || needs_no_states(record)) return 0;
    // In an analysis part, an analysis whose states all lie in other parts has nothing to price.
    if (record->state_count <= 0 && record->whole_numbered && record->whole_state_count > 0) return 0;
    // Without the current market state no analysis has states; that was said (598/1322, 2725).
    if (run->base_state_failed) {
        record->failed = 1;
        return 0;
    }
    if (record->state_count <= 0 && !run->loop.reading_prices) {
        const RSKANALYSIS* a = record->analysis;
        xebug("rskrun2: perform_analysis: nstates=%i for %*s.", static_cast<int>(record->state_count),
              a != nullptr ? length_of(a->name) : 0, a != nullptr ? text_of(a->name) : "");
        record->failed = 1;
        return 0;
    }
    int64_t first = 0, last = 0;
    if (get_range(con, record, run->state_count, &first, &last) != 0) {
        xebug("rskrun2: perform_analysis: states %i to %i lie outside the %i states of the run.",
              static_cast<int>(record->first_state), static_cast<int>(record->first_state + record->state_count - 1),
              static_cast<int>(run->state_count));
        record->failed = 1;
        return 1;
    }
    if (phases->position == nullptr) return 0;
    return phases->position(con, record, static_cast<uint8_t*>(cell) + record->cell_offset, first, last);
}

}  // namespace

// A character class variable the type does not define: its positions go to the blank class (the
// value left by an earlier type would put them in a wrong one), reported once per type.
void rsk_blank_missing_classes(RSKCON* con, RSKINSTTYPE* type, int32_t* reports) {
    RSKRUNBLOCK* run = con->run_block;
    RSKLOOPRUN& loop = run->loop;
    const RSKAGGCTL* control = run->aggregation.control;
    for (int32_t i = 0; i < control->count; ++i) {
        RSKCCVAR* cv = control->variables[i];
        if (cv == nullptr || cv->numeric || cv->variable == nullptr || type_has(con, type, cv->variable)) continue;
        if (cv->value_source != nullptr && cv->length > 0) std::memset(cv->value_source, ' ', static_cast<size_t>(cv->length));
        bool reported = false;
        const int32_t known = *reports < kClassReports ? *reports : kClassReports;
        for (int32_t k = 0; k < known && !reported; ++k) reported = loop.class_reported[k] == type;
        if (reported || *reports >= kClassReports) continue;
        loop.class_reported[(*reports)++] = type;
        const RSKCROSSCLASS* cross = run->aggregation.cross;
        const RSKNAMEREC& variable = cv->variable->name.name;
        xpmlog(598, 1165, static_cast<int>(type->name.name.length), type->name.name.text,
               static_cast<int>(variable.length), variable.text, cross != nullptr ? length_of(cross->name) : 0,
               cross != nullptr ? text_of(cross->name) : "");
        if (*reports == kClassReports) {
            const RSKPORTENTRY* entry = run->current_entry;
            xpmlog(598, 1166, entry != nullptr ? length_of(entry->name) : 0, entry != nullptr ? text_of(entry->name) : "");
        }
    }
}

void name_position(RSKCON* con, RSKINSTTYPE* type) {
    RSKRUNBLOCK* run = con->run_block;
    RSKRUNRESULTS* results = rskres_run(con);
    if (results == nullptr) return;
    RSKINSTRUN& v = run->valuation;
    // Numbered over the whole file, so that the rows of portfolio parts merge without collisions.
    v.own_number = static_cast<int32_t>(rskgds_position_number(run->loop));
    if (type != nullptr) rskname(con, &v.type_name, type->name.name.text, type->name.name.length);
    results->context.instrument = &v;
}

int perform_analysis(RSKCON* con, RSKINSTTYPE*, void* cell) {
    RSKRUNBLOCK* run = con->run_block;
    RSKLOOPRUN& loop = run->loop;
    const int32_t mode = run->parms != nullptr ? run->parms->mode : RSKRUN_MODE_COMPLETE;
    if (mode < RSKRUN_MODE_AGGREGATION || cell == nullptr) return 0;
    const double value = run->pricing.base_value[0];
    // The position's exposure after its mitigation, netted within its netting set: in the base
    // case here, in the states' rows while the analyses read them.
    RSKNETPOSITION exposure{};
    if (rsk_net_position(con, cell, &exposure) != 0) return 1;
    rsk_cell_add_netted(static_cast<RSKCELLHEAD*>(cell), value, exposure);
    // The computed outputs of the pricing are the base row's: their value cells may still hold
    // the previous position's when no result row of this one has been written.
    rskex_load_row_outputs(con, run->row0);
    if (run->result_sets.inst_stat_count > 0) rsasta2(con, cell);
    int rc = 0;
    // A position without a value adds nothing to its cell: neither its output variables (a
    // failed bond's flows stay out of the gap buckets) nor any analysis.
    if (!is_missing(value)) {
        // Exposure-weighted variables are weighted by the exposure before netting, which a share
        // of a netted set (negative for a deal that reduces it) is not.
        add_output_variables(con, cell, value, exposure.before);
        for (RSKANLPROC* r = run->analyses_head; r != nullptr; r = r->next) {
            if (r->failed) continue;
            run->work_area = r;
            const int one = analyse_position(con, r, cell);
            if (one > rc) rc = one;
        }
        run->work_area = nullptr;
        rsk_net_restore(con);
        return rc;
    }
    rsk_net_restore(con);
    // The position loop named a position whose pricing gave no value, with its reason.
    if (loop.position_named) return 0;
    // Named once: the position goes to a cell of every crossing, each of which comes here
    // (run_analysis puts the mark back as it found it once the cells are fed).
    loop.position_named = 1;
    const int32_t seen = loop.missing_values_reported++;
    if (seen < kMissingReports) {
        int length = 0;
        const char* text = nullptr;
        position_identifier(con, &length, &text);
        xpmlog(598, 2733, length, text);
    }
    if (seen + 1 == kMissingReports) xpmlog(598, 2734);
    return 0;
}

int run_analysis(RSKCON* con, RSKINSTTYPE* type, int32_t* class_reports) {
    RSKRUNBLOCK* run = con->run_block;
    if (run->abort) return 1;
    int rc = 0;
    RSKAGGCTL* control = run->aggregation.control;
    const uint8_t named = run->loop.position_named;
    if (control != nullptr) {
        rsk_blank_missing_classes(con, type, class_reports);
        CellFeed feed{type};
        int32_t sequence = 0;
        rc = rskgrp0(con, control, feed_cell, &feed, &sequence);
        if (sequence > run->aggregation.last_sequence) run->aggregation.last_sequence = sequence;
    } else {
        rc = perform_analysis(con, type, run->results_cell);
    }
    run->loop.position_named = named;
    if (rc == 0) rc = write_position_rows(con, type);
    // The parts that priced the prices a run reads back have named such a position already.
    if (rc == 0 && !run->loop.reading_prices) rsk_unvalued_states(con, type);
    return rc;
}

int rsk_write_price_row(RSKCON* con, RSKINSTTYPE* type) { return write_rows(con, type, true); }
