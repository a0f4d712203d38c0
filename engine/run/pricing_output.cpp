// Valuation output of a position: every state's value and unit value derived from its raw value
// and the position's scale, short and sign, one observation per state (rskex2, output_prices,
// output_obs).
#include <cstring>

#include "engine/model/fx/fx_matrix.h"
#include "engine/output/result_datasets.h"
#include "engine/run/pricing.h"
#include "engine/run/run_finish.h"
#include "engine/tables/variable_record.h"
#include "engine/tables/variables_records.h"
#include "host/missing.h"

namespace {

double flip(double v) { return -v; }

bool beyond_limit(double v) { return qor::is_missing(v) || v < -kRskPriceLimit || v > kRskPriceLimit; }

double weight_at(const uint8_t* weights, int32_t stride, int32_t j) {
    double w;
    std::memcpy(&w, weights + static_cast<size_t>(j) * static_cast<size_t>(stride), sizeof w);
    return w;
}

// The descriptor of a state for the row writer, from its header in the market-state buffer.
void describe_state(RSKRUNBLOCK* run, int32_t state, RSKSTATEDESC* d) {
    std::memset(d, 0, sizeof *d);
    d->index = state;
    d->coordinate1 = d->coordinate3 = -1;
    d->coordinate2 = -1;
    const uint8_t* at = rskex_state(run, state);
    if (at == nullptr) return;
    RSKSTATEHEADER h;
    std::memcpy(&h, at, sizeof h);
    // The state's number in the whole run (its buffer index differs in an analysis part).
    if (h.state >= 0) d->index = h.state;
    d->analysis_number = h.analysis_number;
    d->coordinate1 = static_cast<int16_t>(h.simulation_case);
    d->coordinate2 = h.draw;
    d->coordinate3 = h.horizon;
}

// The date of a state as the state holds it in its date variable (its _date_, a simulation
// horizon's date): the base date for the base state (-1) and in a run whose states keep no date.
double state_date(RSKCON* con, int32_t state) {
    RSKRUNBLOCK* run = con->run_block;
    const RSKSYSVARS* sys = con->system_variables;
    const RSKVARIABLE* date = sys != nullptr ? sys->date : nullptr;
    if (state < 0 || date == nullptr || date->run.state_offset < 0) return run->base_date;
    const uint8_t* at = rskex_state(run, state);
    if (at == nullptr) return run->base_date;
    double d;
    std::memcpy(&d, at + date->run.state_offset, sizeof d);
    return d;
}

// The position's exchange rate (instrument currency to reporting currency) in a state, as the
// state holds it; the base state (-1) is the saved base vector. 1 for an instrument in the
// reporting currency, missing when the state does not carry the rate.
double position_rate(RSKRUNBLOCK* run, int32_t state) {
    const RSKFXENTRY* entry = run->instrument_rate;
    if (entry == nullptr) return 1.0;
    if (entry->run.state_offset < 0) return qor::missing();
    const uint8_t* at = state < 0 ? run->market_vectors[1] : rskex_state(run, state);
    if (at == nullptr) return qor::missing();
    double rate;
    std::memcpy(&rate, at + entry->run.state_offset, sizeof rate);
    return rate;
}

// A value times the position's rate (into the reporting currency) or divided by it (back into
// the instrument's currency); missing when the rate is.
double per_rate(double value, double rate, bool times) {
    if (qor::is_missing(value) || qor::is_missing(rate) || !(rate > 0)) return qor::missing();
    return times ? value * rate : value / rate;
}

}  // namespace

int output_obs(RSKCON* con, RSKRESDS* dataset, int32_t state, double unit_value, double value, double quantity,
               double raw_value, double weight) {
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    RSKRUNRESULTS& r = run->result_sets;
    RSKSTATEDESC description{};
    describe_state(run, state, &description);
    const RSKSTATEDESC* saved = r.context.state;
    const double saved_date = r.context.valuation_date;
    r.context.state = &description;
    RSKROWVALUES& w = r.row;
    // A state's row (VALUES, and ERRORS for the base state) is dated by its state, as ALLPRICE_S
    // and STATES date it: never by whatever row the shared row record held before.
    w.date_ = state_date(con, state);
    r.context.valuation_date = w.date_;
    w.value = value;
    w.returned_value = unit_value;
    w.further_value = raw_value;
    w.holding = quantity;
    w.short_position = p.short_position;
    w.base_case_value = weight;
    w.fx_rate = position_rate(run, state);
    // The value in the instrument's own currency: the value is in the reporting currency.
    w.native_value = qor::is_missing(value) || qor::is_missing(w.fx_rate) || w.fx_rate == 0 ? qor::missing()
                                                                                           : value / w.fx_rate;
    int rc = 0;
    if (dataset != nullptr && dataset->open && (dataset->kind == RSKRES_ALLPRICE_V || dataset->kind == RSKRES_VALUES))
        rc = rskput(con, dataset);
    // The base valuation data set (ERRORS) takes the base case of a position without a value.
    if (dataset != nullptr && dataset == p.base_set && dataset->open && p.base_in_progress && qor::is_missing(value)) {
        rsk_load_position_classes(con);
        rc = rskput(con, dataset);
    }
    r.context.state = saved;
    r.context.valuation_date = saved_date;
    return rc;
}

int output_prices(RSKCON* con, int32_t count, const double* values, const double* second_values,
                  const double* raw_values, int32_t row_stride, int32_t first_state, int weight_present,
                  const uint8_t* weights, int32_t weight_stride, const uint8_t* status, RSKRESDS* dataset) {
    (void)second_values;
    const RSKPRICERUN& p = con->run_block->pricing;
    const double scale = p.cached ? p.quantity / p.cached_quantity : p.quantity;
    const bool short_flip = p.cached ? p.short_position != p.cached_short : p.short_position != 0;
    const int32_t sign = p.cached ? (p.sign == p.cached_sign ? 1 : p.sign) : p.sign;
    const bool own_flip = (p.short_position != 0) != (p.sign < 0);
    const RSKFXENTRY* entry = con->run_block->instrument_rate;
    const bool converted = entry != nullptr && entry->state != RSKFX_SAME;
    int rc = 0;
    for (int32_t j = 0; j < count && rc == 0; ++j) {
        const size_t at = static_cast<size_t>(j) * static_cast<size_t>(row_stride);
        double value, unit;
        const double raw = raw_values != nullptr ? raw_values[at] : values[at];
        const int32_t state = first_state < 0 ? -1 : first_state + j;
        // Values are in the reporting currency (the pricing converted them); the unit value is
        // per unit of position in the instrument's own currency, as the method returned it.
        const double rate = converted ? position_rate(con->run_block, state) : 1.0;
        if (status[j] == RSKST_BASE) {
            // In the order the pricing processes a value (rate, quantity, signs, weight), so
            // that the row holds the very number the analyses took for the state: a run reading
            // the prices back gives their results bit for bit.
            unit = p.base_raw;
            value = converted ? per_rate(p.base_raw, rate, true) : p.base_raw;
            value *= p.quantity;
            if (p.short_position) value = flip(value);
            if (p.sign < 0) value = flip(value);
            value *= p.base_weight;
        } else if (raw_values == nullptr) {
            // Without the raw column the row holds the processed value already.
            value = values[at];
            unit = qor::is_missing(value) ? value : per_rate(value / p.quantity, rate, false);
            if (own_flip) unit = flip(unit);
        } else {
            value = beyond_limit(raw) ? qor::missing() : scale * raw;
            if (short_flip) value = flip(value);
            if (sign < 0) value = flip(value);
            unit = qor::is_missing(value) ? value : per_rate(value / p.quantity, rate, false);
            if (own_flip) unit = flip(unit);
            if (p.cached && weight_present && weights != nullptr) {
                const double w = weight_at(weights, weight_stride, j);
                if (!qor::is_missing(w)) {
                    value /= w;
                    unit /= w;
                }
            }
        }
        const double weight = weight_present && weights != nullptr ? weight_at(weights, weight_stride, j) : 1.0;
        // The value is the first column of its state's row.
        rskex_load_row_outputs(con, values + at);
        rc = output_obs(con, dataset, state, unit, value, p.quantity, raw, weight);
    }
    return rc;
}

int rskex2(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    RSKROWCOLUMNS c{};
    rskex_columns(run, get_state_value(run, 2), &c);
    if (p.skip) {
        for (int32_t s = 0; s < run->state_count; ++s) {
            const size_t at = static_cast<size_t>(s) * static_cast<size_t>(run->row_doubles);
            c.values[at] = qor::missing();
            c.second_values[at] = qor::missing();
        }
        return run->abort ? 1 : 0;
    }
    if (run->abort) return 1;
    int rc = 0;
    if (p.not_written || run->state_count < 1) return 0;
    const uint8_t* weights = nullptr;
    const RSKTHREADCTL* first = run->thread_blocks;
    if (p.state_weights && first != nullptr && first->state_start != nullptr) weights = first->state_start + p.weight_offset;
    const int32_t stride = first != nullptr ? first->state_stride : 0;
    bool first_written = false;
    for (RSKRESDS* set : p.position_sets) {
        if (set == nullptr || !set->open) continue;
        if (first_written && rc != 0) break;
        rc = output_prices(con, run->state_count, c.values, c.second_values, c.raw_values, run->row_doubles, 0,
                           weights != nullptr, weights, stride, p.status, set);
        first_written = true;
    }
    return run->abort ? 1 : rc;
}
