// The post-processing of a priced state's row (missing-value threshold, quantity scale, short and
// sign flips, weights, second value), inline so that a block's loop does it as it prices a state.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/run/pricing.h"
#include "engine/tables/run_block.h"
#include "host/missing.h"

// How a position's prices are scaled and the row laid out, read once per block: its own
// attributes, or relative to a cached instrument; the run's rules for the second value.
struct RSKPRICEDRULE {
    double scale;                    // quantity (relative to a cached instrument's)
    int32_t sign;
    uint8_t short_flip;
    uint8_t weights_count;           // cached prices take every weight as 1.0
    uint8_t second_only;             // the value goes to the second value, the value is 0
    uint8_t keep_negative;           // the second value keeps a negative value
    uint8_t weighted;                // states carry weights (at weight_offset of a state)
    int32_t weight_offset;
    int32_t second_column;           // columns of a row: second value, first element, raw value
    int32_t element_column;          // (raw -1: no raw column)
    int32_t element_count;
    int32_t raw_column;
    // The position's value is converted from its own currency into the reporting currency by its
    // exchange rate in the state, a double at rate_offset of the state (-1: the state does not
    // carry it, the value is missing). Not for a position in the reporting currency, nor for
    // prices taken from a cached instrument, which are converted already.
    uint8_t converted;
    int32_t rate_offset;
};

// The position's exchange rate in a state (1 when its value is not converted).
inline double rskex_rule_rate(const RSKPRICEDRULE& s, const uint8_t* state) {
    if (!s.converted) return 1.0;
    if (s.rate_offset < 0 || state == nullptr) return qor::missing();
    double rate;
    std::memcpy(&rate, state + s.rate_offset, sizeof rate);
    return rate;
}

// The rule of the position being priced on `block` (pricing_postprocess.cpp).
void rskex_priced_rule(RSKCON* con, const RSKTHREADCTL* block, RSKPRICEDRULE* rule);

inline bool rskex_beyond_limit(double v) { return qor::is_missing(v) || v < -kRskPriceLimit || v > kRskPriceLimit; }

// A priced state: value, second value, raw value and the elements of its row.
[[gnu::always_inline]] inline void rskex_process_value(const RSKRUNBLOCK* run, const RSKPRICEDRULE& s, double* value,
                                                       double* second, double* elements, int32_t element_count,
                                                       bool weighted, double w, double* raw, double rate = 1.0) {
    double v = *value;
    // The method prices in the instrument's currency; the run converts its value.
    if (s.converted && !rskex_beyond_limit(v)) v = qor::is_missing(rate) || !(rate > 0) ? qor::missing() : v * rate;
    const double unscaled = v;
    bool weight_missing = false;
    if (rskex_beyond_limit(v)) {
        v = qor::missing();
        *second = v;
        *value = v;
    } else {
        v *= s.scale;
        if (s.short_flip) v = -v;
        if (s.sign < 0) v = -v;
        if (weighted) {
            if (qor::is_missing(w)) {
                weight_missing = true;
                v = qor::missing();
            } else {
                v *= w;
            }
        }
        if (s.second_only && !weight_missing) {
            const double old = *second;
            if (!(!qor::is_missing(old) && old < 0 && v == 0)) *second = v >= 0 ? -v : -0.0;
            *value = 0.0;
        } else {
            const bool negative = !(v >= 0);   // negative or unordered
            *second = negative && !s.keep_negative && !weight_missing ? 0.0 : v;
            *value = v;
        }
    }
    if (raw != nullptr) *raw = rskex_beyond_limit(unscaled) ? qor::missing() : unscaled;
    for (int32_t k = 0; k < element_count; ++k) {
        double e = elements[k];
        if (qor::is_missing(e)) continue;
        if (run->postprocessing[3][k]) {
            elements[k] = qor::missing();
            continue;
        }
        if (!run->postprocessing[1][k]) e *= s.scale;
        if (s.short_flip && !run->postprocessing[2][k]) e = -e;
        if (s.sign < 0) e = -e;
        if (weighted) {
            if (qor::is_missing(w)) e = qor::missing();
            else if (!run->postprocessing[0][k]) e *= w;
        }
        elements[k] = e;
    }
}

// Whether a rule's rows hold a value and its second value alone, unweighted and not moved to the
// second value: the common row, which rskex_process_plain does without the general path's tests.
inline bool rskex_plain_rule(const RSKPRICEDRULE& s) {
    return s.element_count == 0 && s.raw_column < 0 && !s.weighted && !s.second_only && !s.converted;
}

// What rskex_process_value does to such a row: the same arithmetic, the two flips folded into one
// (a negation is exact, so two of them give back the value bit for bit). The second value may be
// the value itself (second_column 0): it is written first, as there.
[[gnu::always_inline]] inline void rskex_process_plain(const RSKPRICEDRULE& s, double* row) {
    const bool negate = (s.short_flip != 0) != (s.sign < 0);
    double v = row[0];
    if (rskex_beyond_limit(v)) {
        row[s.second_column] = qor::missing();
        row[0] = qor::missing();
        return;
    }
    v *= s.scale;
    if (negate) v = -v;
    const bool negative = !(v >= 0);   // negative or unordered
    row[s.second_column] = negative && !s.keep_negative ? 0.0 : v;
    row[0] = v;
}

// The block's current state, just priced, in its current row: what a pass over the block's
// priced states after the loop would do to it.
[[gnu::always_inline]] inline void rskex_process_priced(const RSKRUNBLOCK* run, const RSKPRICEDRULE& rule,
                                                        const RSKTHREADCTL* block) {
    double* row = block->row_current;
    double w = 1.0;
    if (rule.weighted && rule.weights_count) std::memcpy(&w, block->state_current + rule.weight_offset, sizeof w);
    rskex_process_value(run, rule, row, row + rule.second_column, row + rule.element_column, rule.element_count,
                        rule.weighted != 0, w, rule.raw_column >= 0 ? row + rule.raw_column : nullptr,
                        rskex_rule_rate(rule, block->state_current));
}
