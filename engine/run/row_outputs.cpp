// Computed output variables that the pricing methods assign (numbers and arrays of numbers):
// their place in the pricing results row, and the value cells the result data sets read them
// from, loaded from a state's row.
#include <algorithm>

#include "engine/compiler/dependencies.h"
#include "engine/model/control/startup.h"
#include "engine/model/types/instrument_types.h"
#include "engine/run/pricing.h"
#include "engine/run/run_storage.h"
#include "engine/tables/run_block.h"
#include "engine/tables/use_entries.h"
#include "host/missing.h"

namespace {

constexpr uint32_t kPricingFlags = RSKDEP_PRICE_ARG | RSKDEP_USED_PRICE;

// Doubles of an output variable's value cell and row place: an array's dimension, else one.
int32_t doubles_of(const RSKVARIABLE* v) {
    if (v->data_type != RSKDTYPE_ARRAY) return 1;
    const double n = v->element_count;
    return n >= 1 && n < 65536 ? static_cast<int32_t>(n) : 0;
}

// An output variable a used type's pricing assigns: a number or an array of numbers. The post
// methods' outputs (VARPOST) keep storage of their own, outside the row.
bool priced_output(const RSKUSEENTRY* use) {
    const RSKVARIABLE* v = use->variable;
    if (v == nullptr || !use->output || v->kind != RSKVKIND_OUTPUT || v->varpost != 0) return false;
    return v->data_type == RSKDTYPE_ARRAY ? doubles_of(v) > 0 : v->value_class == 1;
}

template <typename Visit>
void visit_priced_outputs(RSKCON* con, Visit&& visit) {
    for (RSKINSTTYPE* t = con->memory_block->types_head; t != nullptr; t = t->next) {
        if (!t->price.active) continue;   // a type no open file holds is not priced
        for (RSKUSEENTRY* use = action_uses(&t->price); use != nullptr; use = use->next)
            if (priced_output(use)) visit(t, use->variable);
    }
}

bool listed(const RSKRUNBLOCK* run, const RSKVARIABLE* v, const RSKINSTTYPE* type) {
    for (int32_t i = 0; i < run->row_output_count; ++i)
        if (run->row_outputs[i].variable == v && (type == nullptr || run->row_outputs[i].type == type)) return true;
    return false;
}

}  // namespace

int rskex_flag_pricing_outputs(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    run->row_outputs = nullptr;
    run->row_output_count = 0;
    if (con->memory_block == nullptr) return 0;
    int32_t uses = 0;
    visit_priced_outputs(con, [&uses](RSKINSTTYPE*, RSKVARIABLE*) { ++uses; });
    if (uses == 0) return 0;
    run->row_outputs = static_cast<RSKROWOUTPUT*>(
        rskmem_alloc(con, sizeof(RSKROWOUTPUT) * static_cast<size_t>(uses), "pricing outputs", RSKMEM_PRICING_RESULTS, 1));
    if (run->row_outputs == nullptr) return 1;
    int rc = 0;
    visit_priced_outputs(con, [&](RSKINSTTYPE* type, RSKVARIABLE* v) {
        if (rc != 0 || listed(run, v, type)) return;
        // A variable that several types assign is flagged and given its cell once.
        if (listed(run, v, nullptr)) {
            run->row_outputs[run->row_output_count++] = RSKROWOUTPUT{type, v};
            return;
        }
        v->run.flags_added |= kPricingFlags & ~v->dependencies.flags;
        v->dependencies.flags |= kPricingFlags;
        // The result data sets write a computed variable that the run uses and that is marked
        // to be written, from its value cell.
        v->output_switch = 1;
        v->use_mask |= 1;
        if (v->value == nullptr) {
            const int32_t n = doubles_of(v);
            v->value = rskmem_alloc(con, sizeof(double) * static_cast<size_t>(n), "pricing outputs",
                                    RSKMEM_PRICING_RESULTS, 1);
            if (v->value == nullptr) {
                rc = 1;
                return;
            }
            v->pool_value = 1;
            std::fill_n(static_cast<double*>(v->value), n, qor::missing());
        }
        run->row_outputs[run->row_output_count++] = RSKROWOUTPUT{type, v};
    });
    return rc;
}

void rskex_load_row_outputs(RSKCON* con, const double* row) {
    const RSKRUNBLOCK* run = con->run_block;
    if (row == nullptr) return;
    if (run->written_row != nullptr && row != run->written_row)
        std::copy_n(row, run->row_doubles, run->written_row);
    rskex_load_type_row_outputs(con, run->pricing.type, row);
}

void rskex_load_type_row_outputs(RSKCON* con, const RSKINSTTYPE* type, const double* row) {
    const RSKRUNBLOCK* run = con->run_block;
    if (row == nullptr) return;
    for (int32_t i = 0; i < run->row_output_count; ++i) {
        RSKVARIABLE* v = run->row_outputs[i].variable;
        if (v->value != nullptr) std::fill_n(static_cast<double*>(v->value), doubles_of(v), qor::missing());
    }
    for (int32_t i = 0; i < run->row_output_count; ++i) {
        const RSKROWOUTPUT& output = run->row_outputs[i];
        RSKVARIABLE* v = output.variable;
        if (output.type != type || !v->run.placed_in_row || v->run.row_offset < 0 || v->value == nullptr)
            continue;
        std::copy_n(row + v->run.row_offset, doubles_of(v), static_cast<double*>(v->value));
    }
}

void rskex_clear_row_outputs(RSKCON* con, double* first_row, int32_t rows) {
    const RSKRUNBLOCK* run = con->run_block;
    if (first_row == nullptr || run->row_output_count == 0) return;
    for (int32_t r = 0; r < rows; ++r) {
        double* row = first_row + static_cast<size_t>(r) * static_cast<size_t>(run->row_doubles);
        for (int32_t i = 0; i < run->row_output_count; ++i) {
            const RSKVARIABLE* v = run->row_outputs[i].variable;
            if (v->run.placed_in_row && v->run.row_offset >= 0)
                std::fill_n(row + v->run.row_offset, doubles_of(v), qor::missing());
        }
    }
}
