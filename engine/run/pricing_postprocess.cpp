// Price post-processing: the missing-value threshold, quantity scale, short and sign flips,
// weights and the second value of priced states, and the reference values of reused states.
#include <cmath>
#include <cstring>

#include "engine/run/priced_values.h"
#include "engine/run/pricing.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/fx_entry_records.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// How a position's prices are scaled: its own attributes, or relative to a cached instrument;
// and the run's rules for the second value. Read once per call, not once per state.
using Scaling = RSKPRICEDRULE;

Scaling scaling_of(const RSKPRICERUN& p) {
    Scaling s{};
    s.second_only = p.second_only != 0;
    s.keep_negative = p.keep_negative != 0;
    if (!p.cached) {
        s.scale = p.quantity;
        s.short_flip = p.short_position != 0;
        s.sign = p.sign;
        s.weights_count = 1;
    } else {
        s.scale = p.quantity / p.cached_quantity;
        s.short_flip = p.short_position != p.cached_short;
        s.sign = p.sign == p.cached_sign ? 1 : -1;
        s.weights_count = 0;
    }
    return s;
}

// Whether the position's prices are converted into the reporting currency, and where a state
// holds its rate.
void conversion_of(const RSKRUNBLOCK* run, Scaling* s) {
    const RSKFXENTRY* entry = run->instrument_rate;
    s->converted = !run->pricing.cached && entry != nullptr && entry->state != RSKFX_SAME ? 1 : 0;
    s->rate_offset = entry != nullptr ? entry->run.state_offset : -1;
}

double weight_at(const uint8_t* weights, int32_t stride, int32_t j) {
    double w;
    std::memcpy(&w, weights + static_cast<size_t>(j) * static_cast<size_t>(stride), sizeof w);
    return w;
}

// The second value of a reference value: missing, the value itself, or the value floored at 0.
double second_of(const RSKPRICERUN& p, double v) {
    if (qor::is_missing(v)) return v;
    if (p.keep_negative) return v;
    return v < 0 ? 0.0 : v;
}

// A reused state: the reference value and the reference row's elements.
void process_reused(RSKRUNBLOCK* run, double reference, const double* reference_elements, double* value,
                    double* second, double* elements, int32_t element_count, double* raw) {
    const RSKPRICERUN& p = run->pricing;
    const double v = p.second_only ? 0.0 : reference;
    *second = second_of(p, reference);
    *value = v;
    if (elements != reference_elements) std::memmove(elements, reference_elements, sizeof(double) * static_cast<size_t>(element_count));
    if (raw != nullptr) *raw = v;
}

// An internal error of the post-processing, while the run's count of them is below the cap.
bool may_report(RSKPRICERUN& p) { return p.failures++ < kRskPricingMessageCap; }

}  // namespace

int rskex_postprocess(RSKCON* con, int32_t count, double* values, double* second_values, double* elements,
                      int32_t element_count, int32_t row_stride, int32_t state_offset, int weight_present,
                      const uint8_t* weights, int32_t weight_stride, uint8_t* status, double* raw_values, int pass) {
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    Scaling s = scaling_of(p);
    conversion_of(run, &s);
    const bool weighted = weight_present != 0 && weights != nullptr;
    const int32_t element_column = static_cast<int32_t>(elements - values);
    const int32_t second_column = static_cast<int32_t>(second_values - values);
    int rc = 0;
    for (int32_t j = 0; j < count; ++j) {
        // A pass over one kind of state passes the others over first.
        const bool priced = status[j] == RSKST_PRICED;
        if (priced ? pass == RSKPP_REUSED : pass == RSKPP_PRICED) continue;
        const size_t at = static_cast<size_t>(j) * static_cast<size_t>(row_stride);
        double* value = values + at;
        double* second = second_values + at;
        double* element = elements + at;
        double* raw = raw_values != nullptr ? raw_values + at : nullptr;
        const uint8_t st = status[j];
        if (st == RSKST_PRICED) {
            const double w = weighted && s.weights_count ? weight_at(weights, weight_stride, j) : 1.0;
            // The base state (state -1) is the current market vector while it is priced.
            const int32_t state = state_offset + j;
            const uint8_t* at_state = state < 0 ? run->market_vectors[0] : rskex_state(run, state);
            rskex_process_value(run, s, value, second, element, element_count, weighted, w, raw,
                                rskex_rule_rate(s, at_state));
            continue;
        }
        const int32_t state = state_offset + j;
        if (st == RSKST_BASE) {
            const RSKANLPROC* r = get_res_from_num(con, state);
            if (r == nullptr) {
                // Without the current market state no analysis got its states (said before).
                if (!run->base_state_failed && may_report(p))
                    xebug("Null Analysis Result found while processing market state prices. Flag 2.");
                continue;
            }
            if (r->kind == 2 && state > r->first_state + 2) {
                const double* row = get_state_value(run, r->first_state + 2);
                process_reused(run, row[0], row + element_column, value, second, element, element_count, raw);
            } else {
                const double* row = get_state_value(run, 0);
                process_reused(run, p.base_value[0], row + element_column, value, second, element, element_count, raw);
            }
            continue;
        }
        if (st == RSKST_UNCONDITIONAL || st == RSKST_REPRESENTATIVE) {
            const RSKANLPROC* r = get_res_from_num(con, state);
            if (r == nullptr) {
                // Without the current market state no analysis got its states (said before).
                if (!run->base_state_failed && may_report(p))
                    xebug("Null Analysis Result found while processing market state prices. Flag 3.");
                continue;
            }
            const int32_t c = get_case_from_num(r, state);
            const int32_t d = get_draw_from_num(r, c, state);
            const int32_t h = get_hor_from_num(r, c, d, state);
            const int32_t row_number =
                st == RSKST_UNCONDITIONAL ? get_uncondstate_from_num(r, h, d) : get_condstate_from_num(r, c, h);
            const double* row = get_state_value(run, row_number);
            process_reused(run, row[0], row + element_column, value, second, element, element_count, raw);
            continue;
        }
        (void)second_column;
        if (p.failures < kRskPricingMessageCap && p.debug && p.positions_read < 50) {
            ++p.failures;
            xebug("rskexec: %s: invalid iflag=%i at %li.", "process_prices", static_cast<int>(st), static_cast<long>(j));
        }
        run->abort = 1;
        rc = 1;
    }
    return rc;
}

int process_prices(RSKCON* con, int32_t count, double* values, double* second_values, double* elements,
                   int32_t element_count, int32_t row_stride, int32_t state_offset, int weight_present,
                   const uint8_t* weights, int32_t weight_stride, uint8_t* status, double* raw_values) {
    return rskex_postprocess(con, count, values, second_values, elements, element_count, row_stride, state_offset,
                             weight_present, weights, weight_stride, status, raw_values, RSKPP_ALL);
}

// The columns of a block's rows: value, second value, elements and the raw column.
void rskex_columns(const RSKRUNBLOCK* run, double* row, RSKROWCOLUMNS* out) {
    out->values = row;
    out->second_values = run->second_value ? row + 1 : row;
    out->elements = run->second_value ? row + 2 : row + 1;
    out->element_count = run->element_count;
    out->raw_values = run->raw_value ? row + run->row_doubles - 1 : nullptr;
}

void rskex_priced_rule(RSKCON* con, const RSKTHREADCTL* block, RSKPRICEDRULE* rule) {
    const RSKRUNBLOCK* run = con->run_block;
    *rule = scaling_of(run->pricing);
    conversion_of(run, rule);
    // As rskex_block_postprocess: a block without states carries no weights.
    rule->weighted = run->pricing.state_weights && block->state_start != nullptr;
    rule->weight_offset = run->pricing.weight_offset;
    RSKROWCOLUMNS c{};
    rskex_columns(run, block->row_start, &c);
    rule->second_column = static_cast<int32_t>(c.second_values - c.values);
    rule->element_column = static_cast<int32_t>(c.elements - c.values);
    rule->element_count = c.element_count;
    rule->raw_column = c.raw_values != nullptr ? static_cast<int32_t>(c.raw_values - c.values) : -1;
}

int rsktdPP(RSKCON* con, RSKTHREADCTL* block) {
    return rskex_block_postprocess(con, block, RSKPP_ALL);
}

int rskex_block_postprocess(RSKCON* con, RSKTHREADCTL* block, int pass) {
    RSKRUNBLOCK* run = con->run_block;
    RSKROWCOLUMNS c{};
    rskex_columns(run, block->row_start, &c);
    int32_t count = block->state_count < run->state_count ? block->state_count : run->state_count;
    const uint8_t* weights = nullptr;
    if (run->pricing.state_weights && block->state_start != nullptr)
        weights = block->state_start + run->pricing.weight_offset;
    const int rc = rskex_postprocess(con, count, c.values, c.second_values, c.elements, c.element_count,
                                     run->row_doubles, block->first_state, weights != nullptr, weights,
                                     block->state_stride, block->status_start, c.raw_values, pass);
    if (rc != 0) block->failed = 1;
    return rc;
}
