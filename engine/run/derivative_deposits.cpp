// The derivatives a run collects from its pricing methods: the switch, the slots of the analyses'
// risk factors that SET_DER deposits into, their reset before each position and their scaling.
#include "engine/run/derivative_deposits.h"

#include <algorithm>
#include <cstdint>

#include "engine/analyses/shared/analysis_phases.h"
#include "engine/builtins/builtins.h"
#include "engine/run/pricing.h"
#include "engine/run/run_storage.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"

namespace {

// The analyses that read method-supplied derivatives in place of finite differences.
bool reads_derivatives(const RSKANLPROC* r) { return !r->failed && (r->kind == 2 || r->kind == 10); }

// The result data sets whose runs restore the base state before every base pricing, and reset
// the derivatives with it: sensitivities, delta-normal value at risk, partial durations.
bool collects(const RSKRUNBLOCK* run) {
    for (int kind : {RSKRES_SENS, RSKRES_DVAR, RSKRES_PARTIALDUR})
        if (run->result_sets.descriptors[kind].requested) return true;
    return false;
}

// One block from the run pool holds, for n factors (an upper bound: a factor of several
// analyses takes one pair) and m arrays: 2n slots, the 2n second values that post-processing
// writes beside them, the n factors, the m arrays and the 2n status bytes.
struct Layout {
    size_t n, m;
    size_t seconds() const { return 2 * n * sizeof(double); }
    size_t factors() const { return 2 * seconds(); }
    size_t arrays() const { return factors() + n * sizeof(RSKVARIABLE*); }
    size_t status() const { return arrays() + m * sizeof(RSKVARIABLE*); }
    size_t bytes() const { return status() + 2 * n; }
};

uint8_t* at(RSKBUILTINRUN& b, size_t offset) { return reinterpret_cast<uint8_t*>(b.derivative_slots) + offset; }
Layout layout_of(const RSKBUILTINRUN& b) {
    return Layout{static_cast<size_t>(b.derivative_factor_capacity), static_cast<size_t>(b.derivative_array_count)};
}

void fill_initial(double* values, size_t count) { std::fill(values, values + count, rskder_initial()); }

}  // namespace

int rskder_prepare(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKBUILTINRUN& b = run->builtins;
    // Slots of an earlier run pointed into its pool.
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) v->method_delta = v->method_gamma = nullptr;
    b.collect_derivatives = collects(run) ? 1 : 0;
    if (!b.collect_derivatives) return 0;

    Layout room{0, 0};
    for (const RSKANLPROC* r = run->analyses_head; r != nullptr; r = r->next)
        if (reads_derivatives(r)) room.n += static_cast<size_t>(std::max(r->run_factor_count, 0));
    for (const RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) room.m += v->data_type == RSKDTYPE_ARRAY ? 1 : 0;
    if (room.bytes() == 0) return 0;
    void* block = rskmem_alloc(con, room.bytes(), "method derivatives", RSKMEM_DELTA_GAMMA, 0);
    if (block == nullptr) {
        b.collect_derivatives = 0;
        return 1;
    }
    b.derivative_slots = static_cast<double*>(block);
    b.derivative_factor_capacity = static_cast<int32_t>(room.n);
    b.derivative_array_count = static_cast<int32_t>(room.m);
    b.derivative_factors = reinterpret_cast<RSKVARIABLE**>(at(b, room.factors()));
    b.derivative_arrays = reinterpret_cast<RSKVARIABLE**>(at(b, room.arrays()));
    b.derivative_factor_count = 0;
    for (RSKANLPROC* r = run->analyses_head; r != nullptr; r = r->next) {
        if (!reads_derivatives(r)) continue;
        for (RSKRUNFACTOR* f = r->run_factors_head; f != nullptr; f = f->next) {
            RSKVARIABLE* v = f->variable;
            if (v == nullptr || v->method_delta != nullptr) continue;   // given its pair already
            if (b.derivative_factor_count >= b.derivative_factor_capacity) break;
            const int32_t k = b.derivative_factor_count++;
            b.derivative_factors[k] = v;
            v->method_delta = b.derivative_slots + 2 * k;
            v->method_gamma = b.derivative_slots + 2 * k + 1;
        }
    }
    int32_t k = 0;
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next)
        if (v->data_type == RSKDTYPE_ARRAY) b.derivative_arrays[k++] = v;
    rskder_position_start(con);
    return 0;
}

void rskder_position_start(RSKCON* con) {
    RSKBUILTINRUN& b = con->run_block->builtins;
    if (!b.collect_derivatives) return;
    if (b.derivative_slots != nullptr) fill_initial(b.derivative_slots, 2 * static_cast<size_t>(b.derivative_factor_count));
    for (int32_t i = 0; i < b.derivative_array_count; ++i) {
        RSKVARIABLE* a = b.derivative_arrays[i];
        if (a->first_derivatives != nullptr) fill_initial(a->first_derivatives, a->first_derivatives_allocated);
        if (a->second_derivatives != nullptr) fill_initial(a->second_derivatives, a->second_derivatives_allocated);
    }
}

int rskder_position_priced(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKBUILTINRUN& b = run->builtins;
    if (!b.collect_derivatives || b.derivative_factor_count == 0) return 0;
    const RSKPRICERUN& p = run->pricing;
    const Layout room = layout_of(b);
    const int32_t count = 2 * b.derivative_factor_count;
    uint8_t* status = at(b, room.status());
    std::fill(status, status + count, static_cast<uint8_t>(RSKST_PRICED));
    auto* seconds = reinterpret_cast<double*>(at(b, room.seconds()));
    const double weight = p.base_weight;
    // Priced states of one value each, without elements: a missing deposit stays missing.
    return process_prices(con, count, b.derivative_slots, seconds, b.derivative_slots, 0, 1, -1, p.weight_present,
                          reinterpret_cast<const uint8_t*>(&weight), 0, status, nullptr);
}
