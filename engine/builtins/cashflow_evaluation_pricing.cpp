// The pricing's calls of the per-state cash-flow evaluation: after the base state and after each
// priced state, the position's flows (the instrument's cash-flow block) are evaluated into the
// state's row (duration and convexity sums, their modified pair, the sum, the gap vectors), the
// reused states repeat the base state's rows, and the blocks' rows are written after the wait.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/builtins/builtin_support.h"
#include "engine/builtins/cashflow_evaluation.h"
#include "engine/model/currencies/currency_table.h"
#include "engine/model/fx/fx_matrix.h"
#include "engine/model/types/instrument_types.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/result_datasets_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/run_storage_records.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr double kTiny = 1.110223024625157e-16;

// The run asks for cash flows: the cash-flow vector switch or a cash-flow mode.
bool wanted(const RSKRUNBLOCK* run) { return run->cashflow_vector || run->cashflow_mode != 0; }

// The place of a row variable in a row, or null when the run does not keep it.
double* place(double* row, const RSKVARIABLE* v) {
    return row != nullptr && v != nullptr && v->run.row_offset >= 0 ? row + v->run.row_offset : nullptr;
}

// The position's flows: the instrument's cash-flow block as the built-ins read it.
double position_count(RSKCON* con) {
    const RSKCASHFLOWS* flows = builtin_flows(con);
    return flows != nullptr && flows->count > 0 ? flows->count : 0;
}

// The date of the block's current state in the market-state buffer; the base date without one.
double state_date_of(RSKCON* con, const RSKTHREADCTL* block) {
    const RSKSYSVARS* sys = con->system_variables;
    const RSKVARIABLE* date = sys != nullptr ? sys->date : nullptr;
    if (date == nullptr || date->run.state_offset < 0 || block->state_current == nullptr) return con->run_block->base_date;
    double d;
    std::memcpy(&d, block->state_current + date->run.state_offset, sizeof d);
    return d;
}

// The section of the block that runs a program record (the base state uses block 0's).
RSKCFWORK* section_of(RSKCON* con, const RSKTHREADCTL* block) {
    const int index = block != nullptr && block->record != nullptr ? block->record->block : 0;
    return rskcf_section(con, index);
}

// The program instance a block prices with (null without one).
cmp_instance* instance_of(const RSKTHREADCTL* block) {
    return block != nullptr && block->record != nullptr ? block->record->instance : nullptr;
}

// Sets the bucket amounts of the row to 0.0. The row is reused from position to position: a
// position whose pricing sets no cash flows (an option, a forward) places nothing in it, and
// would otherwise report the amounts of the position priced before it, scaled by its own
// quantity.
void clear_buckets(const RSKRUNBLOCK* run, double* row) {
    const int32_t mode = run->cashflow_mode;
    const bool kept[2] = {mode == 1 || mode == 3, mode == 2 || mode == 3};   // simple, cumulative
    for (int k = 0; k < 2; ++k) {
        const RSKVARIABLE* v = run->row_variables.mode_variables[k];
        double* at = kept[k] ? place(row, v) : nullptr;
        if (at == nullptr) continue;
        const double n = v->element_count;
        const int32_t elements = v->data_type == RSKDTYPE_ARRAY ? (n > 0 && n < 65536 ? static_cast<int32_t>(n) : 0) : 1;
        for (int32_t j = 0; j < elements; ++j) at[j] = 0.0;
    }
}

// Each flow's rate from its own currency into the reporting currency in the state, into
// work->flow_rates: the position's rate for a flow in the position's currency, 1 in the reporting
// currency, else the pair's rate (missing without one). The pairs were resolved when the position's
// references were (every flow's currency must convert, else the position is refused), so the
// pricing threads only read the matrix. A position's flows are mostly in one or two currencies:
// the previous flow's rate is kept for the next of the same currency.
void flow_rates(RSKCON* con, const cmp_exec_context* exec, const RSKCASHFLOWS* block, double position_rate,
                RSKCFWORK* work) {
    const RSKRUNBLOCK* run = con->run_block;
    const char* own = run->valuation.currency;
    const int n = block->count < work->capacity ? block->count : work->capacity;
    const char* last = nullptr;
    double last_rate = qor::missing();
    RSKCURRENCY* reporting = rskcur(con, run->currency);
    for (int i = 0; i < n; ++i) {
        const char* code = block->currencies[i];
        double rate;
        if (std::memcmp(code, own, 3) == 0) rate = position_rate;
        else if (std::memcmp(code, run->currency, 3) == 0) rate = 1.0;
        else if (last != nullptr && std::memcmp(code, last, 3) == 0) rate = last_rate;
        else {
            RSKCURRENCY* currency = rskcur(con, code);
            const RSKFXENTRY* entry = currency != nullptr && reporting != nullptr ? find_fx(con, reporting, currency) : nullptr;
            rate = entry != nullptr ? builtin_fx_rate(con, exec, entry) : qor::missing();
            last = code;
            last_rate = rate;
        }
        work->flow_rates[i] = rate;
    }
}

// Evaluates the position in one state into `row` with the block's section. The sums start at
// 0.0, the factor at 1.0 and the bucket amounts at 0.0, so a row without an evaluation (or a
// position without flows) gets 0.0 sums and amounts.
int evaluate(RSKCON* con, RSKCFWORK* work, cmp_instance* instance, double* row, double state_date,
             int32_t state_index, bool call, double* value) {
    RSKRUNBLOCK* run = con->run_block;
    const RSKROWVARIABLES& rv = run->row_variables;
    double factor = 1.0, sums[2] = {0.0, 0.0}, sum = 0.0;
    int rc = 0;
    clear_buckets(run, row);
    if (call && work != nullptr) {
        const RSKCASHFLOWS* block = builtin_flows(con);
        RSKCFCURVE curve{};
        RSKCURVEVIEW view;
        const cmp_exec_context exec{static_cast<int>(work - run->cashflow_work), 0.0};
        if (work->fx_curve != nullptr && run->cashflow_eval.convert) {
            builtin_curve_view(con, &exec, work->fx_curve, &view);
            curve = RSKCFCURVE{view.points, view.times, view.values};
        }
        RSKCFFLOWS flows{};
        flows.count = block != nullptr ? block->count : 0;
        flows.dates = block != nullptr ? block->dates : nullptr;
        flows.amounts = block != nullptr ? block->amounts : nullptr;
        flows.switch_value = qor::missing();
        // The legs the position's method wrote in this state, in its instance's own storage.
        RSKCFLEG legs[kRskCfLegsMost];
        if (instance != nullptr && run->cashflow_eval.leg_count > 0) {
            flows.legs = legs;
            flows.leg_count = rskcf_instance_legs(con, instance, legs);
        }
        const RSKINSTTYPE* type = run->pricing.type;
        RSKCFCALL c{};
        c.state_date = state_date;
        c.price = *value;
        c.yield = &factor;
        c.duration = &sums[0];
        c.convexity = &sums[1];
        c.sum = &sum;
        c.gap = (run->cashflow_mode == 1 || run->cashflow_mode == 3) ? place(row, rv.mode_variables[0]) : nullptr;
        c.cumulative_gap = (run->cashflow_mode == 2 || run->cashflow_mode == 3) ? place(row, rv.mode_variables[1]) : nullptr;
        c.state_index = state_index;
        // The state's rate from the position's currency into the reporting currency (1 when
        // they are the same).
        c.rate = builtin_fx_rate(con, &exec, run->instrument_rate);
        // Each flow is converted at its own currency's rate.
        if (block != nullptr && block->currencies != nullptr && work->flow_rates != nullptr) {
            flow_rates(con, &exec, block, c.rate, work);
            flows.currencies = block->currencies;
            flows.rates = work->flow_rates;
            flows.position_currency = run->valuation.currency;
        }
        c.source = 1;
        // Rows are kept for CASHFLOW, and in the base state for the position's INSTCFS rows.
        const RSKRESDS* sets = run->result_sets.descriptors;
        c.rows = sets[RSKRES_CASHFLOW].open || (state_index < 0 && sets[RSKRES_INSTCFS].open) ? work->rows : nullptr;
        // The rows carry the position's amounts as its value does: a short position (or one of
        // negative sign) holds its flows with the opposite sign, so Disc_Amount sums to Value.
        const RSKPRICERUN& position = run->pricing;
        c.quantity = (position.short_position != 0) != (position.sign < 0) ? -position.quantity : position.quantity;
        c.fx_curve = curve.points > 0 ? &curve : nullptr;
        c.type_name = type != nullptr ? type->name.name.text : "";
        c.type_name_length = type != nullptr && type->name.name.text != nullptr ? type->name.name.length : 0;
        rc = flows.dates != nullptr && flows.amounts != nullptr ? process_cashflow(&run->cashflow_eval, work, &c, &flows) : 0;
        if (flows.legs != nullptr) rskcf_clear_legs(con, instance);
    }
    if (run->cashflow_sums)
        for (int i = 0; i < 2; ++i)
            if (double* at = place(row, rv.cashflow_sums[i])) *at = sums[i];
    if (run->cashflow_derived) {
        const bool none = qor::is_missing(factor) || factor < kTiny;
        double* first = place(row, rv.cashflow_derived[0]);
        double* second = place(row, rv.cashflow_derived[1]);
        if (first != nullptr) *first = none || qor::is_missing(sums[0]) ? qor::missing() : sums[0] * factor;
        if (second != nullptr) *second = none || qor::is_missing(sums[1]) ? qor::missing() : sums[1] * factor * factor;
    }
    if (run->cashflow_vector)
        if (double* at = place(row, rv.cashflow_vector)) *at = sum;
    return rc;
}

// The position's durations of the base state into the row record of its INSTCFS rows, as the
// pricing placed them in the base row before any scaling: Macaulay's sums per unit of price and
// the modified pair derived from them; missing where the run keeps no such pair.
void put_position_durations(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKROWVALUES& w = run->result_sets.row;
    const RSKROWVARIABLES& rv = run->row_variables;
    auto base_value = [&](bool kept, const RSKVARIABLE* v) {
        const double* at = kept ? place(run->row0, v) : nullptr;
        return at != nullptr ? *at : qor::missing();
    };
    w.duration = base_value(run->cashflow_sums, rv.cashflow_sums[0]);
    w.convexity = base_value(run->cashflow_sums, rv.cashflow_sums[1]);
    w.mod_duration = base_value(run->cashflow_derived, rv.cashflow_derived[0]);
    w.mod_convx = base_value(run->cashflow_derived, rv.cashflow_derived[1]);
    w.interest_ie = qor::missing();
}

}  // namespace

void rskcf_position_start(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr || run->cashflow_work == nullptr) return;
    for (int32_t i = 0; i < run->cashflow_sections; ++i) run->cashflow_work[i].fx_curve = nullptr;
    run->cashflow_eval.position_count = 0;
    if (run->cashflow_eval.base != nullptr) run->cashflow_eval.base->count = 0;
}

int rskcf_price_base(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (!wanted(run)) return 0;
    const double count = position_count(con);
    run->cashflow_eval.position_count = count;
    // A position without flows still gets its row's cash-flow figures: 0.0 sums and amounts.
    if (!(count > 0))
        return evaluate(con, nullptr, nullptr, run->row0, run->base_date, -1, false, &run->row0[0]);
    if (run->cashflow_eval.note) {
        const RSKINSTTYPE* type = run->pricing.type;
        const int length = type != nullptr && type->name.name.text != nullptr ? type->name.name.length : 0;
        xpmlog(670, 3616, length, length > 0 ? type->name.name.text : "");
    }
    RSKCFWORK* work = section_of(con, run->master_block);
    int rc = evaluate(con, work, instance_of(run->master_block), run->row0, run->base_date, -1, true, &run->row0[0]);
    if (work != nullptr && work->rows != nullptr) {
        RSKRESDS* instcfs = &run->result_sets.descriptors[RSKRES_INSTCFS];
        if (instcfs->open) {
            put_position_durations(con);
            rc = std::max(rc, rskcf_put_rows(con, work->rows, instcfs));
        }
        rskcf_write_rows(con, work->rows, &run->result_sets.descriptors[RSKRES_CASHFLOW]);
    }
    return rc;
}

namespace {

// The evaluation of a priced state's flows, kept out of line: the pricing loop calls
// rskcf_price_state for every state, and most runs return at its first test.
[[gnu::noinline]] void price_state_flows(RSKCON* con, RSKTHREADCTL* block) {
    const RSKRUNBLOCK* run = con->run_block;
    const double count = position_count(con);
    const bool call = run->cashflow_vector || (run->cashflow_mode != 0 && count > 0);
    evaluate(con, section_of(con, block), instance_of(block), block->row_current, block->state_date,
             block->current_state, call, &block->row_current[0]);
}

}  // namespace

bool rskcf_state_work(const RSKRUNBLOCK* run) {
    // A run that keeps no cash-flow figure has nothing to evaluate or place in a state's row.
    return wanted(run) || run->cashflow_sums || run->cashflow_derived;
}

void rskcf_price_state(RSKCON* con, RSKTHREADCTL* block) {
    if (!rskcf_state_work(con->run_block)) return;
    price_state_flows(con, block);
}

namespace {

// Reused states write the base flows of the position into the CASHFLOW rows.
bool reuse_writes_flows(const RSKRUNBLOCK* run) {
    return run->result_sets.descriptors[RSKRES_CASHFLOW].open && run->cashflow_eval.position_count > 0;
}

}  // namespace

bool rskcf_by_block(const RSKRUNBLOCK* run) { return rskcf_state_work(run) || reuse_writes_flows(run); }

void rskcf_reuse_state(RSKCON* con, RSKTHREADCTL* block) {
    RSKRUNBLOCK* run = con->run_block;
    const RSKPRICERUN& p = run->pricing;
    if (!reuse_writes_flows(run)) return;
    if (p.type == nullptr) return;
    RSKCFWORK* work = section_of(con, block);
    if (work == nullptr) return;
    output_baseCF(&run->cashflow_eval, block->current_state, state_date_of(con, block), work->rows);
}

int rskcf_write_blocks(RSKCON* con, int32_t blocks) {
    RSKRUNBLOCK* run = con->run_block;
    int rc = 0;
    for (int32_t i = 0; i < blocks && run->thread_blocks != nullptr; ++i) {
        RSKCFWORK* work = section_of(con, &run->thread_blocks[i]);
        if (work != nullptr && work->rows != nullptr && work->rows->count > 0)
            rc = std::max(rc, rskcf_write_rows(con, work->rows, &run->result_sets.descriptors[RSKRES_CASHFLOW]));
    }
    return rc;
}
